/*
 * Keeps a list of chosen items, paints them as boxes that wrap into rows, and removes the one
 * under the mouse on a left click. Resizing sets the title and item areas, and painting places the
 * boxes in the item area and records their rectangles. Hit tests read those rectangles, so they
 * answer for the last paint and not for items added since. Items and rectangles share their
 * indexes, which is why each removal takes an entry from both lists. The parent hears of clicks
 * through a posted message, and of changes that may need another size through a layout request.
 */
#include "WndChoice.h"
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "UITool.h"

namespace {
constexpr COLORREF kBackColor = 0xFFFFFF;
constexpr COLORREF kFrameColor = 0xDEDEDE;
constexpr COLORREF kTextColor = 0x323232;
constexpr COLORREF kHoverTextColor = 0x0066FF;
}

CWndChoice::CWndChoice(QWidget* parent)
    : QWidget(parent), font_(CreateNamedFont(14, QStringLiteral("Arial"), 400))
{
    // Without tracking, moves arrive only while a button is held, and no item would be marked
    // before the click.
    setMouseTracking(true);
    // The file names are appended directly, so the theme folder has to end with its separator.
    const QString theme = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder());
    deleteMark_.Load(theme + QStringLiteral("option_del.bmp"));
    deleteMarkHover_.Load(theme + QStringLiteral("option_del_sel.bmp"));
}

CWndChoice::~CWndChoice() = default;

void CWndChoice::Layout()
{
    const QRect client = rect();
    if (client.isEmpty())
        return;
    // QRect's right and bottom are the last pixels inside, so r and b are one past them. In a
    // strip 400 wide the title takes x 10 to 87 and the items 88 to 399.
    const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
    titleArea_ = QRect(QPoint(l + 10, t), QPoint(l + 88 - 1, b - 1));
    itemsArea_ = QRect(QPoint(l + 88, t), QPoint(r - 1, b - 1));
}

void CWndChoice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CWndChoice::RepaintItems()
{
    update(itemsArea_);
}

void CWndChoice::AddItem(const ChoiceItem& item, bool unique)
{
    if (unique) {
        for (const ChoiceItem& existing : items_)
            if (existing.kind == item.kind && existing.index == item.index)
                return;
    }
    // The new item has no rectangle until the next paint, so itemRects_ can be shorter than
    // items_.
    ChoiceItem copy = item;
    copy.text.truncate(ChoiceItem::kMaxTextChars);
    items_.push_back(copy);
    CheckWidth(copy);
    RepaintItems();
}

void CWndChoice::RemoveAt(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    items_.erase(items_.begin() + index);
    // Kept in step with items_, so that a hit test before the next paint still finds the right
    // item.
    if (index < int(itemRects_.size()))
        itemRects_.erase(itemRects_.begin() + index);
    RepaintItems();
}

// A point outside the boxes gives -1, which RemoveAt ignores.
void CWndChoice::RemoveAtPoint(const QPoint& point)
{
    RemoveAt(HitTest(point));
}

void CWndChoice::RemoveAndNotify(int index)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    // Read before the removal, as the item is gone when the message is posted.
    const int kind = items_[size_t(index)].kind;
    const int itemIndex = items_[size_t(index)].index;
    RemoveAt(index);
    PostMessage(parentWidget(), WM_FILTER_ITEM_REMOVED, WPARAM(kind), LPARAM(itemIndex));
}

void CWndChoice::RemoveByKind(int kind)
{
    const size_t before = items_.size();
    // From the back, so that an erase does not shift items still to be looked at.
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i].kind == kind) {
            items_.erase(items_.begin() + long(i));
            if (i < itemRects_.size())
                itemRects_.erase(itemRects_.begin() + long(i));
        }
    }
    if (items_.size() != before) {
        RepaintItems();
        RequestParentLayout();
    }
}

// Removes the first item with the same kind and index; the text is not compared.
void CWndChoice::RemoveItem(const ChoiceItem& item)
{
    const size_t before = items_.size();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].kind == item.kind && items_[i].index == item.index) {
            items_.erase(items_.begin() + long(i));
            if (i < itemRects_.size())
                itemRects_.erase(itemRects_.begin() + long(i));
            break;
        }
    }
    RepaintItems();
    if (items_.size() != before)
        RequestParentLayout();
}

void CWndChoice::Clear()
{
    items_.clear();
    itemRects_.clear();
    RequestParentLayout();
}

// An index outside the list is ignored, so callers may pass -1 or one that a removal has made too
// large.
void CWndChoice::SetItemHover(int index, bool hover)
{
    if (index < 0 || index >= int(items_.size()))
        return;
    items_[size_t(index)].hover = hover ? 1 : 0;
    RepaintItems();
}

int CWndChoice::HitTest(const QPoint& point) const
{
    for (size_t i = 0; i < itemRects_.size(); ++i)
        if (itemRects_[i].first.contains(point))
            return int(i);
    return -1;
}

// Has to match the box width that Draw works out.
int CWndChoice::MeasureItem(const QString& text) const
{
    return QFontMetrics(font_).horizontalAdvance(text) + kItemPadding;
}

// Looks at the one item alone, not at the boxes already in its row. Before the first layout the
// area is empty and nothing is asked.
void CWndChoice::CheckWidth(const ChoiceItem& item)
{
    if (item.text.isEmpty() || itemsArea_.isEmpty())
        return;
    if (MeasureItem(item.text) >= itemsArea_.right() + 1 - 8)
        RequestParentLayout();
}

// Qt's form of the parent's re-layout request.
void CWndChoice::RequestParentLayout()
{
    // Posted, not sent: the parent handles it after the current call has returned to the event
    // loop, and Qt then deletes the event.
    if (parentWidget())
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
}

// The client rectangle sets only the background and frame; title and boxes go by the areas from
// Layout.
void CWndChoice::Draw(QPainter* dc, const QRect& client)
{
    FillSolidRect(dc, client, kBackColor);
    DrawFrameRect(dc, client.left(), client.top(), client.right() + 1, client.bottom() + 1, kFrameColor);
    itemRects_.clear();

    dc->save();
    dc->setFont(font_);
    dc->setBackgroundMode(Qt::TransparentMode);
    dc->setPen(ToQColor(kTextColor));
    dc->drawText(titleArea_, Qt::AlignCenter | Qt::TextSingleLine, CLanguage::GetInstance()->GetString(kTitleTextId));

    const QFontMetrics metrics(font_);
    const int areaLeft = itemsArea_.left(), areaRight = itemsArea_.right() + 1;
    int x = areaLeft;
    int rowTop = itemsArea_.top() + 8;
    for (ChoiceItem& item : items_) {
        const int width = metrics.horizontalAdvance(item.text) + kItemPadding;
        // A box wider than the area stays in a row it starts, instead of leaving an empty row
        // above. With the area from 88 to 400 and boxes 100 wide, three fit at 88, 194 and 300;
        // the fourth would start at 406 and moves to the next row, 30 lower.
        if (x + width > areaRight && x > areaLeft) {
            x = areaLeft;
            rowTop += kRowHeight + kRowGap;
        }
        const QRect box(x, rowTop, width, kRowHeight);
        const int markTop = rowTop + (kRowHeight - kMarkSize) / 2;
        // The padding of 29 is 6 before the text, 6 after it, 11 for the mark and 6 to the edge.
        const QRect mark(box.right() + 1 - 17, markTop, kMarkSize, kMarkSize);

        DrawFrameRect(dc, box.left(), box.top(), box.right() + 1, box.bottom() + 1, kFrameColor);
        (item.hover ? deleteMarkHover_ : deleteMark_).DrawToRect(dc, mark);
        dc->setPen(ToQColor(item.hover ? kHoverTextColor : kTextColor));
        dc->drawText(QRect(QPoint(box.left() + 6, box.top()), box.bottomRight()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        itemRects_.emplace_back(box, mark);
        item.width = width;
        x += width + kRowGap;
    }
    dc->restore();
}

void CWndChoice::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    Draw(&dc, rect());
}

void CWndChoice::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (itemsArea_.contains(point)) {
        const int under = HitTest(point);
        if (under != hovered_) {
            SetItemHover(hovered_, false);
            hovered_ = under;
        }
        // Also done when the index has not changed: after a removal another item has that index,
        // and its flag is not set yet.
        if (under >= 0)
            SetItemHover(under, true);
    }
    QWidget::mouseMoveEvent(event);
}

// The hovered index stays after a removal: a second click without moving
// removes the item that moved into its place.
void CWndChoice::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && itemsArea_.contains(event->position().toPoint()))
        RemoveAndNotify(hovered_);
    QWidget::mousePressEvent(event);
}
