/*
 * Paints list rows in configurable colours with a separator line, and offers a variant whose
 * columns after the first show a bar of coloured time segments. Qt calls drawRow for a visible
 * row; it packs the row, rectangle and selection state into a request for DrawItem, which fills
 * the background, prints column 0 and hands the other columns to the virtual DrawSubItem. Heights
 * take a separate path, from the delegate's sizeHint through MeasureItem.
 */
#include "ListColor.h"
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <limits>
#include "UITool.h"

namespace {

// Answers the list's measure requests through CListColor::MeasureItem.
class CMeasureDelegate : public QStyledItemDelegate {
public:
    // setItemDelegate does not take ownership, so the list is made the QObject parent and deletes
    // the delegate. The parent must be non-const, hence the cast.
    explicit CMeasureDelegate(const CListColor* list) : QStyledItemDelegate(const_cast<CListColor*>(list)), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        int height = size.height();
        list_->MeasureItem(&height);
        size.setHeight(height);
        return size;
    }

private:
    const CListColor* list_;
};

}  // namespace

CListColor::CListColor(QWidget* parent)
    : QTreeWidget(parent),
      selectedBack_(ToColorRef(palette().color(QPalette::Highlight))),
      selectedText_(ToColorRef(palette().color(QPalette::HighlightedText)))
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Qt measures one row and applies its height to all, which holds because MeasureItem gives no
    // row a height of its own.
    setUniformRowHeights(true);
    setItemDelegate(new CMeasureDelegate(this));
}

CListColor::~CListColor() = default;

void CListColor::SetRowHeight(int height)
{
    rowHeight_ = height;
    // A repaint alone would keep the old row positions, as the view stores measured heights until
    // the next layout.
    doItemsLayout();
    viewport()->update();
}

void CListColor::SetBackColors(COLORREF normal, COLORREF selected)
{
    normalBack_ = normal;
    selectedBack_ = selected;
    viewport()->update();
}

void CListColor::SetTextColors(COLORREF normal, COLORREF selected)
{
    normalText_ = normal;
    selectedText_ = selected;
    viewport()->update();
}

void CListColor::SetShowSelectionAlways(bool on)
{
    showSelectionAlways_ = on;
    viewport()->update();
}

void CListColor::MeasureItem(int* itemHeight) const
{
    // With no positive row height set, the incoming value stays: a measured 17 remains 17, while a
    // row height of 24 replaces it.
    if (itemHeight && rowHeight_ > 0)
        *itemHeight = rowHeight_;
}

bool CListColor::GetCellRect(int row, int column, QRect* cell) const
{
    QTreeWidgetItem* item = topLevelItem(row);
    // On false the caller's rectangle is left untouched, so it must not be used.
    if (!item || column < 0 || column >= header()->count() || header()->isSectionHidden(column))
        return false;
    const QRect rowRect = visualItemRect(item);
    *cell = QRect(header()->sectionViewportPosition(column), rowRect.top(), header()->sectionSize(column),
                  rowRect.height());
    return true;
}

void CListColor::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ListDrawRequest request;
    request.row = index.row();
    // Spans the whole viewport rather than the columns, so the background also fills the space
    // right of the last column.
    request.rect = QRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    request.selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    request.focused = currentIndex().row() == index.row();
    const_cast<CListColor*>(this)->DrawItem(painter, request);
}

void CListColor::DrawItem(QPainter* dc, const ListDrawRequest& request)
{
    // Without focus a selected row is drawn in the normal colours, unless the selection is set to
    // show always.
    const bool highlighted = request.selected && (hasFocus() || showSelectionAlways_);
    const COLORREF text = highlighted ? selectedText_ : normalText_;
    const COLORREF fill = highlighted ? selectedBack_ : normalBack_;
    const QRect& r = request.rect;
    FillSolidRect(dc, r, fill);
    // Covers the last two pixel lines of the row: for a row at y 0 with height 24, bottom() is 23
    // and the strip takes 22 and 23.
    FillSolidRect(dc, QRect(r.left(), r.bottom() - 1, r.width(), 2), separator_);
    if (!request.drawEntire)
        return;

    QTreeWidgetItem* item = topLevelItem(request.row);
    for (int column = 0; column < header()->count(); ++column) {
        QRect cell;
        if (!GetCellRect(request.row, column, &cell))
            break;
        // The header decides the horizontal extent; the vertical one follows the rectangle being
        // painted.
        cell.moveTop(r.top());
        cell.setHeight(r.height());
        if (column == 0) {
            // Keeps the pen and background mode set for column 0 from reaching DrawSubItem.
            dc->save();
            dc->setPen(ToQColor(text));
            dc->setBackgroundMode(Qt::TransparentMode);
            dc->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, item ? item->text(0) : QString());
            dc->restore();
        } else {
            DrawSubItem(request.row, column, dc, cell);
        }
    }
}

void CListColor::DrawSubItem(int, int, QPainter* dc, const QRect& cell)
{
    dc->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("CListColor Test"));
}

CListChannelRecord::CListChannelRecord(QWidget* parent) : CListColor(parent)
{
    // One day in seconds, matching the times AddSegment computes when calendarTime is false.
    bar_.SetRange(0.0, double(kDaySeconds));
}

void CListChannelRecord::AddSegment(const SYSTEMTIME& start, int durationSeconds, bool normal, bool calendarTime)
{
    // Without calendarTime the date is ignored and seconds count from midnight: 01:02:03 gives
    // 3723, and a duration of 60 ends at 3783. The sum is made in 64 bits so that it cannot
    // overflow before it is clamped.
    const int64_t from = calendarTime ? SystemTimeToTime(start)
                                      : int64_t(start.wHour) * 3600 + start.wMinute * 60 + start.wSecond;
    const int64_t to = from + durationSeconds;
    // Cells hold 32-bit seconds; later times stay at the limit.
    const auto clamp32 = [](int64_t value) {
        return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    };
    bar_.AddCell(ColorCell{clamp32(from), clamp32(to), normal ? kNormalSegment : kAlarmSegment});
}

void CListChannelRecord::ClearSegments()
{
    bar_.RemoveAll();
    viewport()->update();
}

void CListChannelRecord::RemoveSegmentsEndingAfter(int seconds)
{
    // Requests no repaint, unlike ClearSegments; the same goes for AddSegment.
    bar_.RemoveCellsEndingAfter(seconds);
}

void CListChannelRecord::DrawSubItem(int, int, QPainter* dc, const QRect& cell)
{
    // Row and column are ignored, so every cell after column 0 shows the same bar. The right and
    // bottom edges are passed one past the last pixel: a cell at x 100 with width 50 passes 150.
    bar_.Draw(dc, cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1, -1, -1);
}
