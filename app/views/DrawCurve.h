// A polyline of (x, y) points over an x range and a y range, with a
// horizontal grid, y labels, a unit text and a marker on the last point.
// The speed view draws its curve with it. The geometry is computed apart
// from painting; the point list is guarded by the drawer's lock.
#pragma once
#include <QPoint>
#include <QString>
#include <map>
#include <vector>
#include "ViewRect.h"
#include "WorkThread.h"

class QPainter;

#pragma pack(push, 4)
struct CurvePoint {
    int32_t x;
    int32_t y;
};
#pragma pack(pop)
static_assert(sizeof(CurvePoint) == 8);

struct CurveLabel {
    ViewRect rect;
    QString text;
};

// What Draw paints into a plot.
struct CurveGeometry {
    ViewRect plot;
    std::vector<int> gridYs;             // grid lines from left to right, the first one the bottom edge
    std::vector<CurveLabel> yLabels;     // right-aligned, standing on their grid line
    ViewRect unitRect;                   // empty without a unit
    std::vector<QPoint> line;            // the curve, in stored order
    bool hasMarker = false;
    ViewRect marker;                     // 8 x 8 around the last drawn point
};

class CDrawCurve {
public:
    CDrawCurve() = default;
    virtual ~CDrawCurve() = default;

    void SetXRange(double min, double max);
    void SetYRange(double min, double max);
    void SetXSteps(int steps) { xSteps_ = steps; }
    // Zero or fewer steps would leave no grid interval: ignored.
    void SetYSteps(int steps);
    void SetXLabel(int step, const QString* text);
    void SetYLabel(int step, const QString* text);
    QString GetXLabel(int step) const;
    QString GetYLabel(int step) const;
    void ClearXLabels() { xLabels_.clear(); }
    void ClearYLabels() { yLabels_.clear(); }
    void SetUnit(const QString* text);
    QString GetUnit() const { return unit_; }
    ViewRect GetUnitRect() const { return unitRect_; }
    double GetXMin() const { return xMin_; }
    double GetXMax() const { return xMax_; }
    double GetYMin() const { return yMin_; }
    double GetYMax() const { return yMax_; }
    int GetYSteps() const { return ySteps_; }

    void AddPoint(int x, int y);
    void AppendPoint(const CurvePoint& point);
    void RemoveAllPoints();
    void RemovePointsAfter(int x);
    // Every y multiplied by the factor and truncated toward zero (a change of unit).
    void ScaleY(double factor);
    std::vector<CurvePoint> GetPoints();

    void SetTipText(const QString* text);
    ViewRect SetTipAnchor(int x, int y);
    ViewRect GetTipRect() const { return tipRect_; }
    ViewRect GetPlotRect() const { return plotRect_; }
    QPointF PointToValue(QPoint pixel) const;

    // -1 for from or to means the x minimum or maximum.
    CurveGeometry Layout(const ViewRect& plot, int from, int to);
    void Draw(QPainter* dc, const ViewRect& plot, int from, int to);

private:
    CSectionLock lock_;
    std::vector<CurvePoint> points_;
    std::map<int, QString> xLabels_;
    std::map<int, QString> yLabels_;
    double xMax_ = 100.0;
    double xMin_ = 0.0;
    double yMax_ = 100.0;
    double yMin_ = 0.0;
    int xSteps_ = 10;
    int ySteps_ = 5;
    QString unit_;
    ViewRect plotRect_;
    ViewRect unitRect_;
    ViewRect tipRect_;
    QString tipText_;
};
