// The grid of the report's pictures, shared by the page on the screen and on
// paper: how many rows and columns a number of pictures takes, how high the
// grid is for a width, and where each cell lies.
#pragma once
#include <QRect>
#include <vector>

struct ReportGrid {
    int rows = 1;
    int columns = 1;
};

// Up to 2 pictures: one row; up to 4: 2 x 2; up to 6: 2 x 3; more: 3 x 3.
// No picture still gives one (black) cell.
ReportGrid GetReportGrid(int pictureCount);

// A cell keeps the pictures' 352 x 240 shape: width / columns x 240 / 352,
// truncated, times the rows.
int GetReportGridHeight(int width, const ReportGrid& grid);

// The cells row by row (cell i x columns + j at row i, column j). Cells after
// the first of a row or column start gap further in and end gap before the
// next one; the last column and row end at the area's edge. Empty when a
// cell would be 0 wide or high.
std::vector<QRect> ArrangeReportCells(const QRect& area, const ReportGrid& grid, int gap);
