// A second form of the curve panel's navigation on a standard tree control:
// the same three groups and their items; a click on a group opens it and
// closes the others, a click on an item switches the panel's view.
#pragma once
#include <QIcon>
#include <QWidget>
#include <vector>

class CDlgCurve;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgCurveTree : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 167;
    static constexpr int kTreeId = 1180;

    explicit CDlgCurveTree(QWidget* parent = nullptr);
    ~CDlgCurveTree() override;

    void SetOwnerDialog(CDlgCurve* owner) { owner_ = owner; }
    void OnItemClicked(QTreeWidgetItem* item);

    QTreeWidget* GetTreeControl() const { return tree_; }
    QTreeWidgetItem* GetGroupItem(int group) const { return groups_[group]; }
    QTreeWidgetItem* GetCurrentItem() const { return current_; }
    // The item whose data is the id; null when none has it.
    QTreeWidgetItem* FindItem(int id) const;
    static int ItemData(const QTreeWidgetItem* item);
    // The image a group shows: 1 when open, 0 when closed.
    int GetGroupImage(int group) const { return groupImages_[group]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillTree();
    void SetGroupImage(int group, int image);

    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* current_ = nullptr;
    QTreeWidgetItem* groups_[3] = {};
    int groupImages_[3] = {};
    std::vector<QIcon> images_;
    CDlgCurve* owner_ = nullptr;
};
