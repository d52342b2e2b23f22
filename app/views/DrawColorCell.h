// One bar of coloured intervals over a range, with a title left of the bar;
// the channel timeline draws one per row. The preview thread fills it while
// the interface thread paints it, so every member is read and written under
// the drawer's lock.
#pragma once
#include <QString>
#include <vector>
#include "ColorRef.h"
#include "ViewRect.h"
#include "WorkThread.h"

class QPainter;

#pragma pack(push, 4)
struct ColorCell {
    int32_t start;
    int32_t end;
    COLORREF color;
};
#pragma pack(pop)
static_assert(sizeof(ColorCell) == 12);

struct ColorCellFill {
    ViewRect rect;
    COLORREF color;
};

struct ColorCellGeometry {
    ViewRect titleRect;                 // empty without a title
    std::vector<ColorCellFill> fills;
};

class CDrawColorCell {
public:
    CDrawColorCell() = default;
    virtual ~CDrawColorCell() = default;

    void SetRange(double min, double max);
    void AddCell(const ColorCell& cell);
    void AppendCell(const ColorCell& cell);
    void RemoveAll();
    void RemoveCellsEndingAfter(int t);
    void RemoveCellsStartingBefore(int t);
    bool IsEmpty();
    std::vector<ColorCell> GetCells();
    void SetTitle(const QString* title);
    QString GetTitle();
    // Cells of this colour are drawn over the others where they share a
    // pixel (the timeline's alarm recordings over the normal ones).
    void SetTopColor(COLORREF color);

    // -1 for from or to means the range's min or max. Every cell in the
    // window gets at least one pixel, however short it is.
    ColorCellGeometry Layout(int left, int top, int right, int bottom, int from, int to);
    void Draw(QPainter* dc, int left, int top, int right, int bottom, int from, int to);

private:
    CSectionLock lock_;
    std::vector<ColorCell> cells_;
    QString title_;
    bool hasTopColor_ = false;
    COLORREF topColor_ = 0;
    double min_ = 0.0;
    double max_ = 100.0;
};
