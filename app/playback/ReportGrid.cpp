/*
 * Turns a picture count into rows and columns, those into a height for a given width, and an area
 * into cell rectangles. The functions work from their arguments alone, so the same input gives the
 * same layout.
 */
#include "ReportGrid.h"
#include "ColorRef.h"

ReportGrid GetReportGrid(int pictureCount)
{
    if (pictureCount <= 2)
        return {1, pictureCount < 1 ? 1 : pictureCount};
    if (pictureCount <= 4)
        return {2, 2};
    if (pictureCount <= 6)
        return {2, 3};
    return {3, 3};
}

int GetReportGridHeight(int width, const ReportGrid& grid)
{
    if (grid.columns <= 0 || width <= 0)
        return 0;
    // Truncated per cell, before the rows multiply it: width 1000 in 3 columns gives 227.27, so
    // 227 a row and 681 for 3 rows.
    const int cellHeight = int(double(width) / grid.columns * 240.0 / 352.0);
    return cellHeight * grid.rows;
}

std::vector<QRect> ArrangeReportCells(const QRect& area, const ReportGrid& grid, int gap)
{
    std::vector<QRect> cells;
    if (grid.rows <= 0 || grid.columns <= 0)
        return cells;
    // The area as left, top, right and bottom edges, the right and bottom excluded.
    const int l = area.left(), t = area.top();
    const int r = l + area.width(), b = t + area.height();
    const int cw = area.width() / grid.columns;
    const int ch = area.height() / grid.rows;
    if (cw <= 0 || ch <= 0)
        return cells;
    for (int i = 0; i < grid.rows; ++i) {
        const int top = t + ch * i + (i > 0 ? gap : 0);
        const int bottom = i == grid.rows - 1 ? b : top + ch - gap;
        for (int j = 0; j < grid.columns; ++j) {
            const int left = l + cw * j + (j > 0 ? gap : 0);
            // The last column takes the pixels the division leaves over: width 100 in 3 columns
            // has cw 33, yet the last cell ends at 100.
            const int right = j == grid.columns - 1 ? r : left + cw - gap;
            cells.push_back(RectLTRB(left, top, right, bottom));
        }
    }
    return cells;
}
