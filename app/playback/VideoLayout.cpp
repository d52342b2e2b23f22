/*
 * Turns a layout code into cell rectangles and moves the added windows onto them. SetLayout looks
 * the code up in a table, cuts the area into a grid, joins cells where the code has a map, and
 * gives the window at index i the place i. MaximizeWindow goes past the grid and switches to code
 * 10, while gridCode_ keeps the last other code so that ToggleMaximize can go back to it.
 */
#include "VideoLayout.h"
#include <QWidget>
#include <algorithm>

namespace {

// The entries of cellMap run from 0 to windows - 1, each naming the window that covers that cell;
// a null map gives every cell its own window.
struct LayoutCode {
    int code;
    int columns;
    int rows;
    int windows;
    const unsigned char* cellMap;
};

const unsigned char kMap31[] = {0, 0, 1, 0, 0, 2, 3, 4, 5};
const unsigned char kMap41[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 4, 5, 6, 7};
const unsigned char kMap42[] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const unsigned char kMap51[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 5, 6, 7, 8, 9};
const unsigned char kMap52[] = {0, 0, 0, 1, 2, 0, 0, 0, 3, 4, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kMap53[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 7, 8, 6, 6, 6, 9, 10, 6, 6, 6, 11, 12, 13, 14, 15, 16};
const unsigned char kMap54[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 4, 5, 5, 6, 4, 4, 5, 5, 7, 8, 9, 10, 11, 12};
const unsigned char kMap55[] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const unsigned char kMap56[] = {0, 0, 1, 1, 2, 0, 0, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
const unsigned char kMap57[] = {0, 0, 1, 2, 3, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
const unsigned char kMap71[] = {0,  0,  1,  1,  4,  5,  6,  0,  0,  1,  1,  7,  8,  9,  2,  2,  3,
                                3,  3,  10, 11, 2,  2,  3,  3,  3,  12, 13, 14, 15, 3,  3,  3,  16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

const LayoutCode kCodes[] = {
    {10, 1, 1, 1, nullptr},  {20, 2, 2, 4, nullptr},   {30, 3, 3, 9, nullptr},   {31, 3, 3, 6, kMap31},
    {40, 4, 4, 16, nullptr}, {41, 4, 4, 8, kMap41},    {42, 4, 4, 10, kMap42},   {50, 5, 5, 25, nullptr},
    {51, 5, 5, 10, kMap51},  {52, 5, 5, 17, kMap52},   {53, 5, 5, 17, kMap53},   {54, 5, 5, 13, kMap54},
    {55, 5, 5, 14, kMap55},  {56, 5, 5, 19, kMap56},   {57, 5, 5, 22, kMap57},   {71, 7, 7, 32, kMap71},
    {80, 8, 8, 64, nullptr},
};

const LayoutCode* FindCode(int code)
{
    for (const LayoutCode& c : kCodes)
        if (c.code == code)
            return &c;
    return nullptr;
}

}  // namespace

// The returned index is the window's place in every layout and the number MaximizeWindow takes.
// Without skipIfPresent the same window can be entered twice.
int CVideoLayout::AddWindow(QWidget* window, bool skipIfPresent)
{
    if (skipIfPresent) {
        auto found = std::find(windows_.begin(), windows_.end(), window);
        if (found != windows_.end())
            return int(found - windows_.begin());
    }
    windows_.push_back(window);
    return int(windows_.size()) - 1;
}

int CVideoLayout::GetLayoutInfo(int code, LayoutInfo* info)
{
    const LayoutCode* c = FindCode(code);
    if (!c)
        return 0;
    // For an unknown code the function has returned by now, so info keeps what the caller had in
    // it.
    if (info)
        *info = {c->cellMap, c->columns, c->rows};
    return c->windows;
}

void CVideoLayout::Place(QWidget* window, const LayoutRect& rect, bool show)
{
    window->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    window->update();
    if (show)
        window->show();
}

void CVideoLayout::SetLayout(const LayoutRect& area, int code, bool show, bool hideFirst, bool customGrid,
                             int columns, int rows)
{
    // A repeat of the same code and area does nothing, but a custom grid is always laid out again,
    // since its columns and rows are not remembered. These returns come before any member changes,
    // so a refused call leaves the old layout whole.
    const LayoutCode* entry = FindCode(code);
    if (!entry || area.IsEmpty() || (hideFirst && windows_.empty()) ||
        (!customGrid && code == code_ && area == area_))
        return;
    if (code != 10)
        gridCode_ = code;
    code_ = code;
    area_ = area;
    cells_.clear();

    int windowCount = entry->windows;
    const unsigned char* cellMap = entry->cellMap;
    columns = customGrid ? columns : entry->columns;
    rows = customGrid ? rows : entry->rows;
    // The clamp keeps the indexes inside the fixed grid_ array and the divisions below away from
    // zero.
    columns = std::clamp(columns, 1, kMaxGrid);
    rows = std::clamp(rows, 1, kMaxGrid);
    if (customGrid)
        cellMap = nullptr;

    // With a width of 803 and 4 columns cellW is 200: the first cell runs from 1 to 199 and the
    // next starts at 201, which leaves a gap of 2 pixels. The 3 pixels left by the division stay
    // unused at the right.
    const int cellW = std::max(area.Width() / columns, 1);
    const int cellH = std::max(area.Height() / rows, 1);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
            LayoutRect& cell = grid_[c][r];
            cell.left = area.left + 1 + c * cellW;
            cell.top = area.top + 1 + r * cellH;
            cell.right = cell.left + cellW - 2;
            cell.bottom = cell.top + cellH - 2;
        }
    // Hiding all of them first makes windows beyond the layout's last place disappear.
    if (hideFirst)
        for (QWidget* w : windows_)
            w->hide();

    if (cellMap) {
        for (int p = 0; p < windowCount; ++p) {
            LayoutRect box{};
            bool first = true;
            // The window's box grows to enclose each cell that carries its number. Entries run row
            // by row, so with 3 columns k = 5 is column 2, row 1.
            for (int k = 0; k < columns * rows; ++k) {
                if (cellMap[k] != p)
                    continue;
                const LayoutRect& cell = grid_[k % columns][k / columns];
                if (first) {
                    box = cell;
                    first = false;
                } else {
                    box.left = std::min(box.left, cell.left);
                    box.top = std::min(box.top, cell.top);
                    box.right = std::max(box.right, cell.right);
                    box.bottom = std::max(box.bottom, cell.bottom);
                }
            }
            cells_.push_back(box);
            // Without hideFirst only the cells are worked out and no window moves. A place with no
            // window still gets its entry in cells_.
            if (hideFirst && p < int(windows_.size()))
                Place(windows_[size_t(p)], box, show);
        }
        return;
    }
    for (int k = 0; k < columns * rows; ++k) {
        const LayoutRect& cell = grid_[k % columns][k / columns];
        cells_.push_back(cell);
        if (hideFirst && k < int(windows_.size()))
            Place(windows_[size_t(k)], cell, show);
    }
}

void CVideoLayout::Resize(const LayoutRect& area, bool show)
{
    // A window maximised by ToggleMaximize is enlarged alone; otherwise the grid is laid out again
    // from the table. The zeros are ignored because customGrid is false.
    if (gridShown_ || code_ != 10) {
        SetLayout(area, code_, show, true, false, 0, 0);
        return;
    }
    MaximizeWindow(area, maximised_);
    area_ = area;
}

void CVideoLayout::MaximizeWindow(const LayoutRect& area, int index)
{
    if (area.IsEmpty() || index < 0 || index >= int(windows_.size()))
        return;
    Place(windows_[size_t(index)], {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1}, true);
    // Set directly, so gridCode_ still names the grid to return to.
    code_ = 10;
    maximised_ = index;
    for (size_t i = 0; i < windows_.size(); ++i)
        if (int(i) != index)
            windows_[i]->hide();
}

void CVideoLayout::ToggleMaximize(int index)
{
    if (gridShown_) {
        if (windows_.empty())
            return;
        for (QWidget* w : windows_)
            w->hide();
        MaximizeWindow(area_, index);
    } else {
        // The repeat test in SetLayout lets this through although the area is unchanged, because
        // code_ is 10 while one window is maximised and gridCode_ never is.
        SetLayout(area_, gridCode_, true, true, false, 0, 0);
        code_ = gridCode_;
    }
    gridShown_ = !gridShown_;
}

int CVideoLayout::GetVisibleCount() const { return code_ == 10 ? 1 : GetLayoutInfo(code_); }

LayoutRect CVideoLayout::GetCellRect(int place) const
{
    if (place < 0 || place >= int(cells_.size()))
        return {};
    return cells_[size_t(place)];
}

// Picks a layout with room for count windows: 7 gives 30 with its 9 places, 26 to 32 give 71 with
// its 32. Counts below 2 or above 64 fall to the single window.
int CVideoLayout::CodeFromCount(int count)
{
    if (count >= 2 && count <= 4)
        return 20;
    if (count >= 5 && count <= 9)
        return 30;
    if (count >= 10 && count <= 16)
        return 40;
    if (count >= 17 && count <= 25)
        return 50;
    if (count >= 26 && count <= 32)
        return 71;
    if (count >= 33 && count <= 64)
        return 80;
    return 10;
}
