// The base window of every view that shows data over the hours of one day:
// the day's time scale, a cursor line with its time text, the ruler, a plot
// that the derived window fills, the time slider along the bottom, an
// optional row slider at the right, the zoom-level tip, wheel zooming and
// one off-screen picture per paint. Derived windows supply the data and
// react through six virtual operations.
#pragma once
#include <QTimer>
#include <QWidget>
#include "CurveLayout.h"
#include "DrawTimeScale.h"
#include "WndPickerSlider.h"
#include "WndSliderEx.h"
#include "XImg.h"

class CWndCurveBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeSliderId = 2012;
    static constexpr int kRowSliderId = 2013;
    static constexpr int kCursorTextWidth = 160;   // at least; wider for a longer text

    explicit CWndCurveBase(QWidget* parent = nullptr);
    ~CWndCurveBase() override;

    void ZoomIn();
    void ZoomOut();
    // The wheel's zoom: about the time under the point, which stays under it.
    void ZoomAtPoint(bool in, QPoint point);
    void ScrollEarlier();
    void ScrollLater();
    void UpdateCursorText();
    void InvalidatePlot();
    void InvalidateAxes();
    void ShowRowSlider(bool show);
    void SetLeftMargin(int pixels);
    void SetVisibleRange(double start, double end);
    void SetCursorTime(int second);
    void SetArrowMode(bool on);
    void ShowTimeSlider(bool show);

    CDrawTimeScale& GetTimeScale() { return timeScale_; }
    CWndSliderEx* GetTimeSlider() const { return timeSlider_; }
    CWndPickerSlider* GetRowSlider() const { return rowSlider_; }
    const CurveLayout& GetLayout() const { return layout_; }
    int GetCursorX() const { return cursorX_; }
    QString GetShownCursorText() const { return cursorText_; }
    bool IsZoomTipShown() const { return tipShown_; }
    bool IsRowSliderShown() const { return rowSliderShown_; }

protected:
    // The six operations a derived window overrides.
    virtual void DrawData(QPainter* dc, const ViewRect& plot, double start, double end);
    virtual void OnRangeChanged(double start, double end) {}
    virtual QString GetCursorText(double second, QPoint point);
    virtual void DrawBackground(QPainter* dc, const ViewRect& client);
    virtual void OnDoubleClickTime(double second, QPoint point) {}
    virtual void OnRowSliderMoved(int position) {}

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void CreateSliders();
    void RecalcLayout();
    void OnSliderMessage(unsigned message, int controlId, int position);
    void NotifyRangeChanged() { OnRangeChanged(timeScale_.GetStart(), timeScale_.GetEnd()); }
    void AfterZoom();
    void SyncCursorX();
    void SyncSliderRatio();
    void SyncSliderPos();
    void MoveCursorX(int x);
    void PlaceCursorText();
    void SetCursorText(const QString& text);
    void MoveCursorToPoint(QPoint point);
    void ShowZoomTip();
    void HideZoomTip();
    void ScrollStep();
    void OnScrollTimer();
    void Invalidate(const ViewRect& rect);
    void DrawCursorLine(QPainter* dc);

    CDrawTimeScale timeScale_;
    CWndSliderEx* timeSlider_ = nullptr;
    CWndPickerSlider* rowSlider_ = nullptr;
    int cursorX_ = 0;
    bool dragging_ = false;
    CurveLayout layout_;
    ViewRect thumbRect_;
    bool tipShown_ = false;
    bool scrollLater_ = false;
    CxImg thumbImage_;
    QString cursorText_;
    bool arrowMode_ = false;
    bool timeSliderShown_ = true;
    bool rowSliderShown_ = false;
    int leftMargin_ = 50;
    QTimer tipTimer_;      // TIMER_CURVE_TIP
    QTimer scrollTimer_;   // TIMER_CURVE_SCROLL
};
