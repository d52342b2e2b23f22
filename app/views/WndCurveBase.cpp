// The curve window base: layout, painting, the cursor, zooming, scrolling
// and the two sliders.
#include "WndCurveBase.h"
#include <QFontMetrics>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include "MessageEvent.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UITool.h"

namespace {
constexpr int kDay = CDrawTimeScale::kDaySeconds;
constexpr COLORREF kPlotEdgeColor = 0x7F7F7F;
}  // namespace

CWndCurveBase::CWndCurveBase(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(500);
    connect(&tipTimer_, &QTimer::timeout, this, [this] { HideZoomTip(); });
    scrollTimer_.setInterval(80);
    connect(&scrollTimer_, &QTimer::timeout, this, [this] { OnScrollTimer(); });
    // The sliders must exist before the layout, because RecalcLayout sets the time slider's
    // geometry through its pointer.
    CreateSliders();
    RecalcLayout();
}

CWndCurveBase::~CWndCurveBase()
{
    tipTimer_.stop();
    scrollTimer_.stop();
}

// Both sliders report to this window with the same two messages and are told apart by their ids in
// OnSliderMessage. The time slider starts with a full-length thumb for the whole day; the row
// slider stays hidden until ShowRowSlider.
void CWndCurveBase::CreateSliders()
{
    timeSlider_ = new CWndSliderEx(this, kTimeSliderId);
    timeSlider_->SetNotify(this, WM_SLIDER_SET, WM_SLIDER_DRAG);
    timeSlider_->SetThumbRatio(1.0);
    timeSlider_->SetVertical(false);
    timeSlider_->SetRange(0, kDay);

    rowSlider_ = new CWndPickerSlider(this, kRowSliderId);
    rowSlider_->hide();
    rowSlider_->SetNotify(this, WM_SLIDER_SET, WM_SLIDER_DRAG);
    rowSlider_->SetThumbRatio(1.0);
    rowSlider_->SetVertical(true);
    rowSlider_->SetRange(0, 4);

    const QString theme = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder());
    thumbImage_.Load(theme + QStringLiteral("curve/time_scale_thumb.png"));
    const QString s = theme + QStringLiteral("slider/");
    timeSlider_->SetBackgroundImages(s + QStringLiteral("slider_bk_left.jpg"), s + QStringLiteral("slider_bk_mid.jpg"),
                                     s + QStringLiteral("slider_bk_right.jpg"));
    timeSlider_->SetThumbImages(s + QStringLiteral("slider_thumb_left.png"), s + QStringLiteral("slider_thumb_mid.png"),
                                s + QStringLiteral("slider_thumb_right.png"));
}

// Size, margin and the shown sliders go into ComputeCurveLayout, and the rectangles it returns
// serve both painting and mouse tests. A window without area keeps its last layout.
void CWndCurveBase::RecalcLayout()
{
    const ViewRect client = MakeViewRect(0, 0, width(), height());
    if (client.IsEmpty())
        return;
    CurveLayoutInput in;
    in.client = client;
    in.leftMargin = leftMargin_;
    in.textHeight = QFontMetrics(CreateUIFont(12, 400)).boundingRect(QStringLiteral("ABC中文")).height();
    in.timeSliderShown = timeSliderShown_;
    in.rowSliderShown = rowSliderShown_;
    in.arrowMode = arrowMode_;
    layout_ = ComputeCurveLayout(in);
    if (timeSliderShown_)
        timeSlider_->setGeometry(layout_.timeSliderRect.ToQRect());
    if (rowSliderShown_)
        rowSlider_->setGeometry(layout_.rowSliderRect.ToQRect());
    // The cursor keeps its x, but its rectangles are built from the layout just replaced and have
    // to be placed again.
    MoveCursorX(cursorX_);
    update();
}

void CWndCurveBase::Invalidate(const ViewRect& rect)
{
    if (!rect.IsEmpty())
        update(rect.ToQRect());
}

// Moves only the picture of the cursor; the time it stands for lives in timeScale_. The old
// rectangles are invalidated before the move and the new ones after it, or the former line and
// text would stay on screen.
void CWndCurveBase::MoveCursorX(int x)
{
    Invalidate(thumbRect_);
    Invalidate(layout_.cursorTextRect);
    cursorX_ = x;
    thumbRect_ = MakeViewRect(x - 7, layout_.scaleRect.top, x + 7, layout_.innerRect.bottom);
    PlaceCursorText();
    Invalidate(thumbRect_);
    Invalidate(layout_.cursorTextRect);
}

void CWndCurveBase::PlaceCursorText()
{
    // Centred over the cursor, wide enough for the whole text, and kept inside
    // the window here, so that the place repainted is the place drawn.
    const int textWidth = QFontMetrics(CreateUIFont(12, 400)).horizontalAdvance(cursorText_);
    // In a window 600 wide with the cursor at 590 and a short text, w is 160 and left goes from
    // 510 to 439, so the text area ends at 599. The left limit is applied last: in a window
    // narrower than w, the area starts at 1 and runs out at the right.
    const int w = std::max(kCursorTextWidth, textWidth + 8);
    int left = cursorX_ - w / 2;
    left = std::min(left, width() - 1 - w);
    left = std::max(left, 1);
    layout_.cursorTextRect.left = left;
    layout_.cursorTextRect.right = left + w;
}

void CWndCurveBase::SetCursorText(const QString& text)
{
    // The width follows the text, so the old area is invalidated before the text changes; a
    // shorter text would otherwise leave the ends of a longer one behind.
    Invalidate(layout_.cursorTextRect);
    cursorText_ = text;
    PlaceCursorText();
    Invalidate(layout_.cursorTextRect);
}

void CWndCurveBase::MoveCursorToPoint(QPoint point)
{
    // A drag that leaves the inner area leaves the cursor at its last place inside.
    if (!layout_.innerRect.Contains(point))
        return;
    MoveCursorX(point.x());
    timeScale_.SetCursorFromX(point);
}

// A new range can put the same time at another x; the cursor's picture follows here.
void CWndCurveBase::SyncCursorX()
{
    const int x = timeScale_.CursorX();
    if (x != cursorX_)
        MoveCursorX(x);
}

void CWndCurveBase::SyncSliderRatio() { timeSlider_->SetThumbRatio(timeScale_.GetSpanRatio()); }

// The slider's position is the end of the visible range, not its start: 06:00 to 12:00 gives
// 43200. OnSliderMessage reads it the same way through ScrollToEnd.
void CWndCurveBase::SyncSliderPos() { timeSlider_->SetPos(static_cast<int>(timeScale_.GetEnd())); }

void CWndCurveBase::ZoomIn()
{
    timeScale_.ZoomIn();
    AfterZoom();
}

void CWndCurveBase::ZoomOut()
{
    timeScale_.ZoomOut();
    AfterZoom();
}

void CWndCurveBase::ZoomAtPoint(bool in, QPoint point)
{
    timeScale_.ZoomAt(in, point.x());
    AfterZoom();
}

// Brings everything that depends on the range in line with the new zoom level. Scrolling takes the
// same steps except for the tip and the thumb ratio, as it moves the range without changing the
// zoom.
void CWndCurveBase::AfterZoom()
{
    SyncCursorX();
    ShowZoomTip();
    SyncSliderRatio();
    SyncSliderPos();
    NotifyRangeChanged();
    InvalidateAxes();
}

void CWndCurveBase::ScrollEarlier()
{
    timeScale_.ScrollEarlier();
    SyncCursorX();
    SyncSliderPos();
    NotifyRangeChanged();
    InvalidateAxes();
}

void CWndCurveBase::ScrollLater()
{
    timeScale_.ScrollLater();
    SyncCursorX();
    SyncSliderPos();
    NotifyRangeChanged();
    InvalidateAxes();
}

void CWndCurveBase::UpdateCursorText()
{
    SetCursorText(GetCursorText(timeScale_.GetCursor(), QPoint(0, 0)));
}

void CWndCurveBase::InvalidatePlot() { Invalidate(PlotDataRect(layout_.plotRect)); }

void CWndCurveBase::InvalidateAxes()
{
    Invalidate(layout_.viewRect);
    Invalidate(layout_.cornerRect);
    Invalidate(MakeViewRect(0, layout_.cornerRect.top, 50, layout_.cornerRect.bottom));
}

void CWndCurveBase::ShowRowSlider(bool show)
{
    if (show == rowSliderShown_)
        return;
    rowSliderShown_ = show;
    rowSlider_->setVisible(show);
    RecalcLayout();
    InvalidateAxes();
}

void CWndCurveBase::SetLeftMargin(int pixels)
{
    if (pixels == leftMargin_)
        return;
    leftMargin_ = pixels;
    update();
}

void CWndCurveBase::SetVisibleRange(double start, double end)
{
    timeScale_.SetRange(start, end);
    SyncCursorX();
    SyncSliderRatio();
    SyncSliderPos();
    NotifyRangeChanged();
}

// The time is set first, since the new x is computed from it. The text is not rebuilt here;
// UpdateCursorText does that.
void CWndCurveBase::SetCursorTime(int second)
{
    timeScale_.SetCursor(second);
    MoveCursorX(timeScale_.CursorX());
}

void CWndCurveBase::SetArrowMode(bool on)
{
    if (on == arrowMode_)
        return;
    arrowMode_ = on;
    RecalcLayout();
    InvalidateAxes();
}

void CWndCurveBase::ShowTimeSlider(bool show)
{
    if (show == timeSliderShown_)
        return;
    timeSliderShown_ = show;
    timeSlider_->setVisible(show);
    RecalcLayout();
    InvalidateAxes();
}

void CWndCurveBase::ShowZoomTip()
{
    // Stopping the running timer first gives each zoom step the full 500 ms, so the tip stays up
    // while the wheel keeps turning.
    HideZoomTip();
    tipShown_ = true;
    tipTimer_.start();
    Invalidate(layout_.tipRect);
}

void CWndCurveBase::HideZoomTip()
{
    tipTimer_.stop();
    tipShown_ = false;
    Invalidate(layout_.tipRect);
}

void CWndCurveBase::ScrollStep()
{
    if (scrollLater_)
        ScrollLater();
    else
        ScrollEarlier();
}

void CWndCurveBase::OnScrollTimer()
{
    if (timeScale_.IsAtEdge(!scrollLater_))
        scrollTimer_.stop();
    ScrollStep();
}

// With a day of 86400 seconds the snap to the end begins at 85536. An id other than the time
// slider's counts as the row slider's.
void CWndCurveBase::OnSliderMessage(unsigned message, int controlId, int position)
{
    if (controlId == kTimeSliderId) {
        // The last per cent of the track reaches the day's end.
        if (position / double(kDay) >= 0.99)
            position = kDay;
        // The position came from the slider itself, so unlike after a zoom or a scroll step
        // nothing is sent back to it.
        timeScale_.ScrollToEnd(position);
        SyncCursorX();
        NotifyRangeChanged();
        InvalidateAxes();
    } else {
        // The rows follow the thumb while it is dragged, not only where it was pressed.
        OnRowSliderMoved(position);
    }
}

// Slider messages arrive as custom events with the id in WParam and the position in LParam. Other
// events must go on to QWidget::event, which hands paint, mouse and key events to their handlers.
bool CWndCurveBase::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType()) {
        const auto* message = static_cast<CMessageEvent*>(event);
        if (message->Message() == WM_SLIDER_SET || message->Message() == WM_SLIDER_DRAG) {
            OnSliderMessage(message->Message(), static_cast<int>(message->WParam()),
                            static_cast<int>(message->LParam()));
            return true;
        }
    }
    return QWidget::event(event);
}

QString CWndCurveBase::GetCursorText(double, QPoint) { return timeScale_.GetCursorText(); }

void CWndCurveBase::DrawData(QPainter* dc, const ViewRect& plot, double, double)
{
    DrawRoundRect(dc, plot.left, plot.top, plot.right, plot.bottom, 7, 7, 0x000000);
}

void CWndCurveBase::DrawBackground(QPainter* dc, const ViewRect& client)
{
    // The top 40 per cent is plain white and the gradient starts in the same colour, so no edge
    // shows: at a height of 200 the first 80 pixels are white.
    const int white = static_cast<int>(client.Height() * 0.4);
    FillSolidRect(dc, MakeViewRect(client.left, client.top, client.right, client.top + white).ToQRect(), 0xFFFFFF);
    DrawVerticalGradient(dc, MakeViewRect(client.left, client.top + white, client.right, client.bottom).ToQRect(),
                         0xFFFFFF, 0xE8E8E8);
}

// Paints from back to front: background, plot edges, ruler, data, cursor line, cursor text, tip,
// arrows. The cursor and the tip therefore stay visible over whatever a derived window draws in
// DrawData.
void CWndCurveBase::paintEvent(QPaintEvent*)
{
    const ViewRect client = MakeViewRect(0, 0, width(), height());
    if (client.IsEmpty())
        return;
    QPainter dc(this);   // the backing store gives the one transfer to the screen
    DrawBackground(&dc, client);
    const ViewRect& plot = layout_.plotRect;
    FillSolidRect(&dc, MakeViewRect(plot.left, plot.top, plot.left + 1, plot.bottom).ToQRect(), kPlotEdgeColor);
    FillSolidRect(&dc, MakeViewRect(plot.right - 1, plot.top, plot.right, plot.bottom).ToQRect(), kPlotEdgeColor);
    timeScale_.Draw(&dc, layout_.scaleRect);
    DrawData(&dc, plot, timeScale_.GetStart(), timeScale_.GetEnd());
    // Zooming or scrolling can move the cursor's time out of the visible range; the line is then
    // left out, while its text is still drawn.
    if (layout_.innerRect.left <= cursorX_ && cursorX_ <= layout_.innerRect.right)
        DrawCursorLine(&dc);
    if (!cursorText_.isEmpty()) {
        dc.setFont(CreateUIFont(12, 400));
        dc.setPen(Qt::black);
        dc.drawText(layout_.cursorTextRect.ToQRect(), Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignHCenter,
                    cursorText_);
    }
    if (tipShown_) {
        const ViewRect& t = layout_.tipRect;
        dc.setPen(Qt::NoPen);
        FillRoundRect(&dc, t.left, t.top, t.right, t.bottom, 8, 8, 0xFAFAFA);
        DrawRoundRect(&dc, t.left, t.top, t.right, t.bottom, 8, 8, 0xCACACA);
        dc.setFont(CreateUIFont(12, 400));
        dc.setPen(Qt::black);
        dc.drawText(t.ToQRect(), Qt::TextSingleLine | Qt::AlignCenter, timeScale_.GetLevelName());
    }
    if (arrowMode_) {
        dc.setPen(Qt::black);
        dc.drawText(layout_.leftArrowRect.ToQRect(), Qt::TextSingleLine | Qt::AlignCenter, QStringLiteral("<"));
        dc.drawText(layout_.rightArrowRect.ToQRect(), Qt::TextSingleLine | Qt::AlignCenter, QStringLiteral(">"));
    }
}

void CWndCurveBase::DrawCursorLine(QPainter* dc)
{
    // The skin's cursor is a grip: it stands at its own size on the ruler and
    // a line of its colour runs down through the plot, where stretching the
    // whole image over the plot's height would smear the grip.
    const QImage& image = thumbImage_.GetImage();
    if (image.isNull())
        return;
    const int w = std::min(image.width(), thumbRect_.Width());
    const int h = std::min(image.height(), thumbRect_.Height());
    const int left = cursorX_ - w / 2;
    thumbImage_.DrawToRect(dc, QRect(left, thumbRect_.top, w, h));
    // The line takes its colour from one pixel of the grip, at half its width and a third of its
    // height, so it follows the loaded theme.
    const QColor lineColor = image.pixelColor(image.width() / 2, image.height() / 3);
    dc->fillRect(QRect(cursorX_, thumbRect_.top + h, 1, thumbRect_.bottom - thumbRect_.top - h), lineColor);
}

void CWndCurveBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CWndCurveBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint point = event->position().toPoint();
    dragging_ = true;
    setFocus(Qt::MouseFocusReason);
    // In arrow mode a press does not place the cursor. On an arrow it starts the scroll timer,
    // whose first step comes after 80 ms and which runs on while the button is held.
    if (arrowMode_) {
        if (layout_.leftArrowRect.Contains(point)) {
            scrollLater_ = false;
            scrollTimer_.start();
        } else if (layout_.rightArrowRect.Contains(point)) {
            scrollLater_ = true;
            scrollTimer_.start();
        }
        return;
    }
    // The cursor moves first, because the text is made from the time that this move sets.
    MoveCursorToPoint(point);
    SetCursorText(GetCursorText(timeScale_.GetCursor(), point));
}

void CWndCurveBase::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const QPoint point = event->position().toPoint();
    MoveCursorToPoint(point);
    SetCursorText(GetCursorText(timeScale_.GetCursor(), point));
}

void CWndCurveBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        scrollTimer_.stop();
    }
}

void CWndCurveBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Qt delivers the press of the first click before the double-click, so outside arrow mode the
    // cursor already stands at the clicked time.
    if (event->button() == Qt::LeftButton && layout_.plotRect.Contains(point))
        OnDoubleClickTime(timeScale_.GetCursor(), point);
}

void CWndCurveBase::wheelEvent(QWheelEvent* event)
{
    // While the row slider is shown and has the focus, turning the wheel does not zoom the time.
    if (rowSliderShown_ && rowSlider_->hasFocus())
        return;
    ZoomAtPoint(event->angleDelta().y() > 0, event->position().toPoint());
}
