// A strip that shows the items a user has chosen (alarm types and hours of
// a search filter) as small boxes with a delete mark. A click on an item
// removes it and tells the parent with WM_FILTER_ITEM_REMOVED (kind, index).
#pragma once
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>
#include "XImg.h"

struct ChoiceItem {
    static constexpr int kMaxTextChars = 259;     // the record's 260 with its terminator
    QString text;
    int kind = 0;
    int index = 0;
    int hover = 0;      // the strip's
    int width = 0;      // the strip's: drawn width
};

class CWndChoice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleTextId = 11185;
    static constexpr int kRowHeight = 24;
    static constexpr int kRowGap = 6;
    static constexpr int kItemPadding = 29;     // text width + this = box width
    static constexpr int kMarkSize = 11;

    explicit CWndChoice(QWidget* parent = nullptr);
    ~CWndChoice() override;

    // With unique set, an item of the same kind and index is not added again.
    void AddItem(const ChoiceItem& item, bool unique);
    void RemoveAt(int index);
    void RemoveAtPoint(const QPoint& point);
    // Removes the item and posts WM_FILTER_ITEM_REMOVED to the parent.
    void RemoveAndNotify(int index);
    void RemoveByKind(int kind);
    void RemoveItem(const ChoiceItem& item);
    void Clear();
    void SetItemHover(int index, bool hover);
    void SetHovered(int index) { hovered_ = index; }
    int GetHovered() const { return hovered_; }
    // The item whose box of the last paint holds the point, or -1.
    int HitTest(const QPoint& point) const;

    const std::vector<ChoiceItem>& GetItems() const { return items_; }
    // Item box and delete mark of each item, as last painted.
    const std::vector<std::pair<QRect, QRect>>& GetItemRects() const { return itemRects_; }
    QRect GetItemsArea() const { return itemsArea_; }
    QRect GetTitleArea() const { return titleArea_; }

    // Draws the strip into the client rectangle.
    void Draw(QPainter* dc, const QRect& client);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Layout();
    void CheckWidth(const ChoiceItem& item);
    int MeasureItem(const QString& text) const;
    // Asks the parent to lay its children out again.
    void RequestParentLayout();
    void RepaintItems();

    std::vector<ChoiceItem> items_;
    std::vector<std::pair<QRect, QRect>> itemRects_;
    int hovered_ = -1;
    QRect itemsArea_;
    QRect titleArea_;
    QFont font_;
    CxImg deleteMark_;
    CxImg deleteMarkHover_;
};
