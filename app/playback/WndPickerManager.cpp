/*
 * Keeps a thumbnail strip and its slider in step by turning each one's posted messages into calls
 * on the other. Slider messages scroll the strip through OnSliderMoved, and strip messages move
 * the thumb through SetPos, which posts nothing back, so the two cannot echo each other. A refill
 * runs Clear, AddItem and then Refresh, which decides whether the slider is needed at all.
 */
#include "WndPickerManager.h"
#include <QPainter>
#include "MessageEvent.h"

CWndPickerManager::CWndPickerManager(QWidget* parent)
    : QWidget(parent), picker_(this), slider_(this, kSliderId)
{
    setObjectName(QString::number(kControlId));
    picker_.setObjectName(QString::number(kPickerId));
    picker_.SetNotify(this, WM_PICKER_ACTIVATE, WM_PICKER_SELCHANGE, WM_PICKER_RANGE);
    slider_.setVisible(showSlider_);
    slider_.SetNotify(this, WM_SLIDER_SET, WM_SLIDER_DRAG);
    // SetRange ignores an empty range, so with no items the slider keeps its default 0 to 100.
    slider_.SetRange(0, picker_.GetCount());
}

void CWndPickerManager::Clear()
{
    slider_.SetRange(0, 100);
    slider_.SetThumbRatio(0.5);
    picker_.Clear();
}

void CWndPickerManager::Refresh()
{
    slider_.SetRange(0, picker_.GetCount());
    picker_.Recalc();
    // Read after Recalc, so that it reflects the items just added.
    const double fraction = picker_.GetVisibleFraction();
    // Just under 1, so rounding does not bring up a slider when everything fits.
    if (fraction < 0.9999) {
        slider_.SetThumbRatio(fraction);
        SetShowSlider(true);
    } else {
        SetShowSlider(false);
    }
}

void CWndPickerManager::PostItems(CWndPickerManager* manager, std::vector<PickerItem> items)
{
    // Queued to the container's own thread; Qt drops the call if the container is destroyed first.
    QMetaObject::invokeMethod(
        manager,
        [manager, items = std::move(items)] {
            manager->Clear();
            for (const PickerItem& item : items)
                manager->AddItem(item);
            manager->Refresh();
        },
        Qt::QueuedConnection);
}

void CWndPickerManager::SetShowSlider(bool show)
{
    if (show == showSlider_)
        return;
    showSlider_ = show;
    slider_.setVisible(show);
    Layout();
}

void CWndPickerManager::SetNotify(QObject* receiver, unsigned message)
{
    notifyWnd_ = receiver;
    notifyMsg_ = message;
}

void CWndPickerManager::SetVertical(bool vertical)
{
    if (vertical == vertical_)
        return;
    vertical_ = vertical;
    picker_.SetVertical(vertical);
    slider_.SetVertical(vertical);
    Layout();
}

void CWndPickerManager::Layout()
{
    if (rect().isEmpty())
        return;
    const int L = 0, T = 0, R = width(), B = height(), W = width(), H = height();
    // Room for the slider. In a vertical container 200 wide the strip gets 188 pixels and the
    // slider 8, starting at x 190.
    const int e = showSlider_ ? 10 : 0;
    if (vertical_) {
        // The strip is placed first because the slider is then aligned to its items rectangle.
        picker_.setGeometry(L, T, R - 2 - e - L, B - T);
        const int hI = picker_.GetItemsRect().height();
        // Centres the slider on the items: height 400 with 300 of items gives d = 50 and a slider
        // 300 long.
        const int d = (H - hI) / 2;
        slider_.setGeometry(R - e, T + d, std::max(e - 2, 0), std::max(B - d - (T + d), 0));
    } else {
        picker_.setGeometry(L, T, R - L, B - 2 - e - T);
        const int wI = picker_.GetItemsRect().width();
        const int d = (W - wI) / 2;
        slider_.setGeometry(L + d, B - e, std::max(R - d - (L + d), 0), std::max(e - 2, 0));
    }
    slider_.SetThumbRatio(picker_.GetVisibleFraction());
}

void CWndPickerManager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CWndPickerManager::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0xF2, 0xF2, 0xF2));
}

void CWndPickerManager::OnSliderMoved(int position)
{
    const int n = picker_.GetCount();
    // The last 3 percent of travel snaps to the end: of 200 items, 195 becomes 200 while 190
    // stays.
    if (n > 0 && double(position) / n > 0.97)
        position = n;
    picker_.EnsureVisible(position);
}

void CWndPickerManager::OnPickerActivate(int index)
{
    // The QPointer turns null once the receiver is destroyed.
    if (!notifyWnd_)
        return;
    const PickerItem item = picker_.GetItem(index);
    PostMessage(notifyWnd_, notifyMsg_, WPARAM(item.data), LPARAM(item.data2));
}

bool CWndPickerManager::event(QEvent* event)
{
    if (event->type() != CMessageEvent::EventType())
        return QWidget::event(event);
    const auto* m = static_cast<CMessageEvent*>(event);
    switch (m->Message()) {
    // Both slider messages carry the position in LParam; WParam holds the control id.
    case WM_SLIDER_SET:
    case WM_SLIDER_DRAG: OnSliderMoved(int(m->LParam())); break;
    case WM_PICKER_SELCHANGE: slider_.SetPos(int(m->WParam())); break;
    case WM_PICKER_RANGE: slider_.SetPos(int(m->LParam())); break;
    case WM_PICKER_ACTIVATE: OnPickerActivate(int(m->WParam())); break;
    default: break;
    }
    return true;
}
