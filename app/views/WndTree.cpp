/*
 * Builds three groups of rows from a fixed table, places them from the widget's height and the
 * open groups, and turns clicks into view changes of the owner panel. A click runs from ClickAt
 * through HitTest and Select to OnItemSelected, which maps the row's id to a view. The row
 * rectangles are shared by hit testing and painting, so LayoutRows has to run before either of
 * them. The first row of a group is its header, and its expanded flag alone decides whether the
 * rows after it are shown.
 */
#include "WndTree.h"
#include <QMouseEvent>
#include <QPainter>
#include "DlgCurve.h"
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UITool.h"
#include "WndCurveTemplate.h"

namespace {
// group is an index into groups_, so it must stay below the 3 that BuildItems creates. The first
// entry of a group becomes its header.
struct RowEntry {
    int group;
    int id;
    int textId;     // 0: the literal "IO"
};

// The headers and items of the three groups, in drawing order. Each item is
// named for the chart it shows: 2001 the alarm events, 2004 the channel series.
constexpr RowEntry kRows[] = {
    {0, 1000, 10319}, {0, 2002, 10318}, {0, 2003, 10316}, {0, 2004, 10322}, {0, 2005, 0},
    {0, 2001, 10317}, {1, 1001, 10320}, {1, 3001, 10323}, {1, 3002, 10324}, {2, 1002, 10321},
    {2, 4001, 10325}, {2, 4002, 10326}, {2, 4003, 10327}, {2, 4004, 10328}, {2, 4005, 10329},
};

QString TreeImage(const char* name)
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "tree/" + name);
}
}

CWndTree::CWndTree(QWidget* parent) : QWidget(parent)
{
    BuildItems();
}

CWndTree::~CWndTree() = default;

void CWndTree::BuildItems()
{
    groups_.assign(3, {});
    for (const RowEntry& entry : kRows) {
        TreeItem row;
        row.text = entry.textId ? CLanguage::GetInstance()->GetString(entry.textId) : QStringLiteral("IO");
        row.id = entry.id;
        groups_[entry.group].push_back(row);
    }
    groups_[0][0].expanded = true;
    // Set directly and not through Select, so the owner is not told of this first selection.
    selected_ = {0, 0};
}

int CWndTree::GetRowHeight() const
{
    // Eight rows are the most shown with one group open: three headers and five items. A height of
    // 120 gives rows of 15 pixels, and at 160 both branches give 20.
    return height() > 160 ? kRowHeight : height() / 8;
}

void CWndTree::LayoutRows()
{
    const int rowHeight = GetRowHeight();
    int y = 0;
    for (auto& group : groups_) {
        if (group.empty())
            continue;
        group[0].rect = {0, y, width(), y + rowHeight};
        y += rowHeight;
        const bool open = group[0].expanded;
        for (size_t i = 1; i < group.size(); ++i) {
            if (open) {
                group[i].rect = {0, y, width(), y + rowHeight};
                y += rowHeight;
            } else {
                // An empty rectangle takes the row out of both HitTest and DrawTree.
                group[i].rect = {};
            }
        }
    }
}

std::pair<int, int> CWndTree::HitTest(QPoint point) const
{
    for (size_t g = 0; g < groups_.size(); ++g)
        for (size_t i = 0; i < groups_[g].size(); ++i) {
            const ViewRect& rect = groups_[g][i].rect;
            if (!rect.IsEmpty() && rect.Contains(point))
                return {static_cast<int>(g), static_cast<int>(i)};
        }
    return {-1, -1};
}

// Opens the group of the clicked row and closes the one selected before. With 2005 selected, a
// click on header 1002 opens group 2 and closes group 0. A click on an open header leaves it open,
// so clicks alone keep one group open.
void CWndTree::ClickAt(QPoint point)
{
    // The size may have changed since the rows were last placed.
    LayoutRows();
    const auto [group, item] = HitTest(point);
    if (group < 0)
        return;
    groups_[group][item].expanded = true;
    // Copied before Select overwrites it, as the old group is still needed for closing.
    const auto previous = selected_;
    Select(group, item);
    if (selected_ != previous && previous.first >= 0 && previous.first != group)
        groups_[previous.first][0].expanded = false;
    LayoutRows();
    update();
}

// Opens and closes no group; that is left to ClickAt. Selecting the current row again repaints but
// does not call the owner.
void CWndTree::Select(int group, int item)
{
    const auto previous = selected_;
    selected_ = {group, item};
    update();
    if (selected_ != previous)
        OnItemSelected(group, item);
}

void CWndTree::OnItemSelected(int group, int item)
{
    // Without an owner the row is still selected, but no view changes.
    if (!owner_ || group < 0 || group >= static_cast<int>(groups_.size()) || item < 0 ||
        item >= static_cast<int>(groups_[group].size()))
        return;
    const int id = groups_[group][item].id;
    switch (id) {
    case 2002: owner_->ShowCurve(CDlgCurve::kSpeedView); break;
    case 2005: owner_->ShowCurve(CDlgCurve::kIoView); break;
    case 2003: owner_->ShowCurve(CDlgCurve::kSensorView); break;
    // The headers only open their group; the panel keeps the view it shows.
    case 1000:
    case 1001:
    case 1002: break;
    default:
        // The remaining ids share the template view, which is told by id which chart to draw.
        owner_->ShowCurve(CDlgCurve::kTemplateView);
        owner_->GetTemplateView()->SetView(id);
        break;
    }
}

void CWndTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ClickAt(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void CWndTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ClickAt(event->position().toPoint());
    QWidget::mouseDoubleClickEvent(event);
}

void CWndTree::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawTree(&dc);
}

void CWndTree::DrawTree(QPainter* dc)
{
    const int w = width();
    const int h = height();
    FillSolidRect(dc, QRect(0, 0, w, kRowHeight), 0xFFFFFF);
    if (h > kRowHeight)
        DrawVerticalGradient(dc, QRect(0, kRowHeight, w, h - kRowHeight), 0xFFFFFF, 0xE8E8E8);
    LayoutRows();
    for (size_t g = 0; g < groups_.size(); ++g)
        for (size_t i = 0; i < groups_[g].size(); ++i) {
            const TreeItem& row = groups_[g][i];
            // Rows of closed groups have no place to be drawn.
            if (row.rect.IsEmpty())
                continue;
            const bool selected = selected_ == std::pair<int, int>(static_cast<int>(g), static_cast<int>(i));
            DrawItem(dc, row, i == 0, selected);
        }
}

void CWndTree::DrawItem(QPainter* dc, const TreeItem& row, bool header, bool selected)
{
    // Painted first, so that the icon and text lie on top of it.
    if (selected)
        DrawSelection(dc, row.rect);
    ViewRect text = row.rect;
    if (header) {
        const int cell = row.rect.Height();
        DrawExpandIcon(dc, {row.rect.left, row.rect.top, row.rect.left + cell, row.rect.bottom}, row.expanded);
        // The icon's cell is as wide as the row is high: in a 20 pixel row a header's text starts
        // at 22.
        text.left += cell + 2;
    } else {
        text.left += kItemIndent;
    }
    dc->save();
    dc->setFont(CreateUIFont(12, header ? 700 : 400));
    dc->setPen(Qt::black);
    dc->drawText(text.ToQRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.text);
    dc->restore();
}

void CWndTree::DrawSelection(QPainter* dc, const ViewRect& row)
{
    const QImage left = LoadBitmapFile(TreeImage("item_bk_left.bmp"));
    const QImage right = LoadBitmapFile(TreeImage("item_bk_right.bmp"));
    const QImage mid = LoadBitmapFile(TreeImage("item_bk_mid.bmp"));
    const int h = row.Height();
    if (!left.isNull())
        dc->drawImage(QRect(row.left, row.top, 5, h), left);
    if (!right.isNull())
        dc->drawImage(QRect(row.right - 6, row.top, 6, h), right);
    // The ends take 5 and 6 pixels and the middle is stretched over the rest: in a row 180 wide it
    // covers 169 pixels from x = 5.
    if (!mid.isNull() && row.Width() > 11)
        dc->drawImage(QRect(row.left + 5, row.top, row.Width() - 11, h), mid);
}

void CWndTree::DrawExpandIcon(QPainter* dc, const ViewRect& cell, bool expanded)
{
    const QImage icon(TreeImage(expanded ? "tree_sel.png" : "tree_normal.png"));
    if (icon.isNull())
        return;
    // Centres the 10 pixel icon: a cell of 20 leaves 5 pixels on each side.
    const int left = cell.left + (cell.Width() - 10) / 2;
    const int top = cell.top + (cell.Height() - 10) / 2;
    dc->drawImage(QRect(left, top, 10, 10), icon);
}
