/*
 * Paints one preview cell and reports clicks on it. Layout splits the cell into frame, picture and
 * caption rectangles, which the setters then use to repaint only what changed. The picture is a
 * child widget that gets its own mouse input, so its click messages arrive in event() and join the
 * cell's own presses in NotifyParent. The parent therefore sees one message with the cell
 * position, wherever the click fell.
 */
#include "WndPreview.h"
#include <QMouseEvent>
#include <QPainter>
#include "ColorRef.h"
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "UITool.h"

namespace {

// A COLORREF keeps red in the low byte and blue in the high one, so 0xFFC8C8 is red 200, green
// 200, blue 255.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kFrameSelected = 0xFF0000;   // blue
constexpr COLORREF kFrameNormal = 0xAAAAAA;
constexpr COLORREF kCaptionSelected = 0xFFC8C8; // light blue

enum CaptionText : int {
    TEXT_TYPE = 10154, TEXT_START = 11102, TEXT_DURATION = 10156, TEXT_ALARM = 10018,
    TEXT_ALARM_GROUP = 10160, TEXT_NORMAL_GROUP = 10161,
};

} // namespace

CWndPreview::CWndPreview(QWidget* parent)
    : QWidget(parent), imageTile_(this), fontHeight_(IsWindows7() ? 10 : 12)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole cell itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    imageTile_.setGeometry(0, 0, 0, 0);
    imageTile_.SetDblClkNotify(this, WM_IMG_DBLCLK);
    imageTile_.SetClickNotify(this, WM_IMG_CLICK);
}

CWndPreview::~CWndPreview()
{
    imageTile_.ClearImage();
}

void CWndPreview::SetRecord(const FileRecord* record, int)
{
    if (record) {
        startText_ = FormatSystemTime(record->start);
        // A negative duration counts as 0, and milliseconds are cut to whole seconds: 61900 gives
        // 61.
        durationText_ = FormatDuration(unsigned(std::max(record->durationMs, 0) / 1000));
        // A record sets three of the four values; alarmText_ comes from SetAlarmText and is kept
        // here.
        typeText_ = CLanguage::GetInstance()->GetString(record->special == 1 ? TEXT_ALARM_GROUP : TEXT_NORMAL_GROUP);
    } else {
        typeText_.clear();
        startText_.clear();
        durationText_.clear();
        alarmText_.clear();
    }
    update(captionRect_);
}

void CWndPreview::SetAlarmText(const QString& text)
{
    alarmText_ = text;
    update(captionRect_);
}

void CWndPreview::SetSelected(bool selected)
{
    selected_ = selected;
    // Only the frame's edges and the caption change; the picture stays.
    const QRect& f = frameRect_;
    // QRect's right() and bottom() are the last column and row inside, so these strips lie on the
    // frame itself.
    update(QRect(f.left(), f.top(), 1, f.height()));
    update(QRect(f.right(), f.top(), 1, f.height()));
    update(QRect(f.left(), f.top(), f.width(), 1));
    update(QRect(f.left(), f.bottom(), f.width(), 1));
    update(captionRect_);
}

void CWndPreview::Layout()
{
    const QRect c = rect();
    if (c.isEmpty())
        return;
    // A cell 200 high puts the split at 140, leaving 60 for the caption.
    const int p = int(c.height() * 0.7);
    frameRect_ = RectLTRB(c.left(), c.top(), c.left() + c.width(), c.top() + p);
    // Inset on all sides, because the tile is a child drawn over the cell and would otherwise
    // cover the frame.
    imageRect_ = RectLTRB(c.left() + 4, c.top() + 2, c.left() + c.width() - 2, c.top() + p - 2);
    captionRect_ = RectLTRB(c.left(), c.top() + p, c.left() + c.width(), c.top() + c.height());
    imageTile_.setGeometry(imageRect_);
    imageTile_.update();
}

void CWndPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

QStringList CWndPreview::GetCaptionLines() const
{
    CLanguage* language = CLanguage::GetInstance();
    QStringList lines{
        language->GetString(TEXT_TYPE) + QStringLiteral(":") + typeText_,
        language->GetString(TEXT_START) + QStringLiteral(":") + startText_,
        language->GetString(TEXT_DURATION) + QStringLiteral(":") + durationText_,
    };
    if (CSetting::GetInstance()->GetShowAlarmType() != 0)
        lines << language->GetString(TEXT_ALARM) + QStringLiteral(":") + alarmText_;
    return lines;
}

void CWndPreview::DrawFrame(QPainter& dc) const
{
    dc.save();
    dc.setPen(ToQColor(selected_ ? kFrameSelected : kFrameNormal));
    dc.setBrush(Qt::NoBrush);
    // Half a pixel inward centres the one-pixel pen on whole pixels, keeping the line inside the
    // rectangle.
    dc.drawRoundedRect(QRectF(frameRect_).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    dc.restore();
}

void CWndPreview::DrawCaption(QPainter& dc) const
{
    if (selected_)
        FillSolidRect(&dc, captionRect_, kCaptionSelected);
    const QStringList lines = GetCaptionLines();
    // Kept fractional so that rounding does not add up: 62 pixels over four lines is 15.5 each,
    // with tops at 0, 15, 31 and 46.
    const double lineHeight = double(captionRect_.height()) / lines.size();
    dc.save();
    dc.setFont(CreateUIFont(fontHeight_, 400));
    dc.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        // Each rectangle reaches down to the caption's bottom, so text taller than its share is
        // not cut off at the next line.
        const QRect line(captionRect_.left(), captionRect_.top() + int(i * lineHeight), captionRect_.width(),
                         captionRect_.bottom() + 1 - (captionRect_.top() + int(i * lineHeight)));
        dc.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[i]);
    }
    dc.restore();
}

void CWndPreview::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    FillSolidRect(&dc, rect(), kWhite);
    // A cell without a picture looks empty, whatever its caption holds.
    if (!imageTile_.HasImage())
        return;
    DrawFrame(dc);
    DrawCaption(dc);
}

void CWndPreview::NotifyParent(int what)
{
    if (QWidget* parent = parentWidget())
        PostMessage(parent, WM_PREVIEW_CELL, WPARAM(what), LPARAM(cellPos_));
}

void CWndPreview::mousePressEvent(QMouseEvent* event)
{
    // Accepting stops Qt from passing the press on to the parent, which already gets the posted
    // message.
    event->accept();
    if (event->button() == Qt::LeftButton)
        NotifyParent(PREVIEW_CELL_CLICK);
}

// Qt delivers an ordinary press before the double-click, so the parent receives a click message
// first.
void CWndPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        NotifyParent(PREVIEW_CELL_DBLCLK);
}

bool CWndPreview::event(QEvent* event)
{
    if (event->type() != CMessageEvent::EventType())
        return QWidget::event(event);
    const auto* message = static_cast<const CMessageEvent*>(event);
    if (message->Message() == WM_IMG_CLICK)
        NotifyParent(PREVIEW_CELL_CLICK);
    else if (message->Message() == WM_IMG_DBLCLK)
        NotifyParent(PREVIEW_CELL_DBLCLK);
    // Posted messages end here, including those with no case above.
    return true;
}
