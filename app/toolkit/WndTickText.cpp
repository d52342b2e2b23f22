/*
 * Paints captions at equal steps between two margins: a paint fills the background, asks
 * CaptionCentres for the x positions at the current width, and draws caption i centred on position
 * i.
 */
#include "WndTickText.h"
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include "UITool.h"

CWndTickText::CWndTickText(QWidget* parent) : QWidget(parent), font_(CreateUIFont(8, 400)) {}

QString CWndTickText::GetCaption(int index) const
{
    return index >= 0 && index < kMaxCaptions ? captions_[index] : QString();
}

std::vector<int> CWndTickText::CaptionCentres(int width) const
{
    std::vector<int> centres;
    if (leftMargin_ + rightMargin_ >= width)
        return centres;
    const double step = double(width - leftMargin_ - rightMargin_) / intervals_;
    // With the default 8 intervals and margins of 40, a width of 480 gives a step of 50 and nine
    // centres from 40 to 440. The cap keeps i a valid index into captions_ when paintEvent uses
    // it.
    for (int i = 0; i <= intervals_ && i < kMaxCaptions; ++i)
        centres.push_back(int(std::trunc(leftMargin_ + i * step)));
    return centres;
}

void CWndTickText::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    FillSolidRect(&dc, rect(), backColor_);
    const std::vector<int> centres = CaptionCentres(width());
    if (centres.empty())
        return;
    dc.setFont(font_);
    dc.setPen(ToQColor(kTextColor));
    const QFontMetrics metrics(font_);
    for (size_t i = 0; i < centres.size(); ++i) {
        const QString& caption = captions_[i];
        dc.drawText(centres[i] - metrics.horizontalAdvance(caption) / 2, metrics.ascent(), caption);
    }
}
