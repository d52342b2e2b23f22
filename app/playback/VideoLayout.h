// Arranges child windows in a rectangle as a grid of equal cells, some codes
// merging cells so that a window spans several, and shows one window alone
// over the whole rectangle. A layout code's tens digit is the grid size, its
// units digit one of the merged arrangements of that grid.
#pragma once
#include <vector>

class QWidget;

// Right and bottom are exclusive, as the window is placed (width = right - left).
struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutInfo {
    const unsigned char* cellMap = nullptr;   // columns x rows entries, row by row; null: one window per cell
    int columns = 0;
    int rows = 0;
};

class CVideoLayout {
public:
    static constexpr int kMaxGrid = 8;

    CVideoLayout() = default;
    virtual ~CVideoLayout() = default;

    int AddWindow(QWidget* window, bool skipIfPresent);
    // The code's window count (0 for a code not in the table).
    static int GetLayoutInfo(int code, LayoutInfo* info = nullptr);
    void SetLayout(const LayoutRect& area, int code, bool show, bool hideFirst, bool customGrid, int columns,
                   int rows);
    void Resize(const LayoutRect& area, bool show);
    void MaximizeWindow(const LayoutRect& area, int index);
    void ToggleMaximize(int index);
    int GetVisibleCount() const;
    LayoutRect GetCellRect(int place) const;
    static int CodeFromCount(int count);

    int GetCode() const { return code_; }
    int GetGridCode() const { return gridCode_; }
    bool IsGridShown() const { return gridShown_; }
    const LayoutRect& GetArea() const { return area_; }
    const std::vector<LayoutRect>& GetCells() const { return cells_; }
    const std::vector<QWidget*>& GetWindows() const { return windows_; }

private:
    void Place(QWidget* window, const LayoutRect& rect, bool show);

    LayoutRect area_;
    int code_ = 20;
    int gridCode_ = 20;
    int maximised_ = 0;
    std::vector<LayoutRect> cells_;
    std::vector<QWidget*> windows_;   // not owned
    bool gridShown_ = true;
    LayoutRect grid_[kMaxGrid][kMaxGrid];   // by column, then row
};
