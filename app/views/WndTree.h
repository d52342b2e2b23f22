// The curve panel's navigation: an owner-drawn two-level list of three group
// headers, each with its items below it while it is open. A click selects a
// row and, for an item row, switches the panel to that item's view; opening
// one group closes the group of the previous selection.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>
#include "ViewRect.h"

class CDlgCurve;
class QPainter;

struct TreeItem {
    QString text;
    ViewRect rect;          // where the row lies now; empty while its group is closed
    int id = 0;
    bool expanded = false;  // for a header: its group shows its items
};

class CWndTree : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 205;
    static constexpr int kRowHeight = 20;
    static constexpr int kItemIndent = 20;

    explicit CWndTree(QWidget* parent = nullptr);
    ~CWndTree() override;

    void SetOwnerDialog(CDlgCurve* owner) { owner_ = owner; }
    void BuildItems();
    void Select(int group, int item);
    void OnItemSelected(int group, int item);
    void ClickAt(QPoint point);
    // The group and item of the row under the point; (-1, -1) for none.
    std::pair<int, int> HitTest(QPoint point) const;

    int GetRowHeight() const;
    // Gives every shown row its rectangle for the current size and open groups.
    void LayoutRows();
    std::pair<int, int> GetSelected() const { return selected_; }
    const std::vector<std::vector<TreeItem>>& GetGroups() const { return groups_; }
    bool IsGroupExpanded(int group) const { return groups_[group][0].expanded; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void DrawTree(QPainter* dc);
    void DrawItem(QPainter* dc, const TreeItem& row, bool header, bool selected);
    void DrawSelection(QPainter* dc, const ViewRect& row);
    void DrawExpandIcon(QPainter* dc, const ViewRect& cell, bool expanded);

    std::vector<std::vector<TreeItem>> groups_;
    std::pair<int, int> selected_{-1, -1};
    CDlgCurve* owner_ = nullptr;
};
