// A scrolling strip of thumbnails (a 16:9 picture over a one-line caption),
// in one row or one column. The user scrolls it with the wheel, points at
// items, selects one with a click and activates it with a double-click; the
// strip posts each of these to the window its owner names.
#pragma once
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

// The strip reads only the path and the caption; data and data2 are carried for the owner, who
// gets them back through GetItem.
struct PickerItem {
    QString imagePath;
    QString caption;
    int data = 0;
    int data2 = 0;
};

// To fill the strip, call RemoveAll or Clear, then AddItem for each item, then Recalc once.
// Rebuilding loads every picture again, so it should not follow each single item.
class CWndPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZone = 20;
    static constexpr int kCaptionHeight = 16;
    static constexpr int kWheelStep = 20;

    explicit CWndPicker(QWidget* parent = nullptr);
    ~CWndPicker() override;

    void SetNotify(QObject* receiver, unsigned activateMsg, unsigned selChangeMsg, unsigned rangeMsg);
    // Only sets the flag; areas and cell sizes follow at the next resize, so choose the direction
    // before the widget gets its size.
    void SetVertical(bool vertical) { vertical_ = vertical; }
    bool IsVertical() const { return vertical_; }
    void AddItem(const PickerItem& item) { items_.push_back(item); }
    void RemoveAll();
    void Clear();
    void Recalc();
    int GetCount() const { return int(items_.size()); }
    // Returns a copy, or an empty item for an index out of range.
    PickerItem GetItem(int index) const;
    QRect GetItemsRect() const { return itemsRect_; }
    double GetVisibleFraction() const;
    void SelectItem(int index);
    int GetSelected() const { return selected_; }
    int GetHover() const { return hover_; }
    void EnsureVisible(int index);
    int ScrollTo(int offset);
    // Returns the offset reached after clamping, not the distance moved.
    int ScrollBy(int delta) { return ScrollTo(scrollPos_ + delta); }
    int GetScrollPos() const { return scrollPos_; }
    int HitTest(const QPoint& point) const;

    QSize GetCellSize() const { return {cellW_, cellH_}; }
    QRect GetImageRect() const { return imageRect_; }
    QRect GetCaptionRect() const { return captionRect_; }
    // Distance from one item's start to the next, gap included. BuildCache and HitTest write out
    // the same gaps of 2 and 1, so all three must change together.
    int GetPitch() const { return vertical_ ? cellH_ + 2 : cellW_ + 1; }
    bool HasCache() const { return cacheValid_ && !cache_.isNull(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Layout();
    void CalcCellMetrics();
    void BuildCache();
    void DrawItemFrame(QPainter& dc, int index, unsigned colour) const;
    void SetHover(int index);
    void ClickAt(const QPoint& point);
    void Notify(unsigned message, int wParam, int lParam) const;
    // The next three lengths are measured along the scrolling direction, which lets the scroll
    // code serve rows and columns alike.
    int CellLength() const { return vertical_ ? cellH_ : cellW_; }
    int AreaLength() const { return vertical_ ? itemsRect_.height() : itemsRect_.width(); }
    int ContentLength() const { return vertical_ ? contentSize_.height() : contentSize_.width(); }

    QRect prevZone_, nextZone_, itemsRect_;
    std::vector<PickerItem> items_;
    int selected_ = 0;
    int hover_ = 0;
    // Holds the whole strip, not just the visible part, so scrolling needs no redrawing of items.
    QImage cache_;
    int scrollPos_ = 0;
    QSize contentSize_{0, 0};
    int cellW_ = 80;
    int cellH_ = 80;
    // Relative to the corner of a cell, not to the widget.
    QRect imageRect_, captionRect_;
    QPointer<QObject> notifyWnd_;
    unsigned activateMsg_ = 0, selChangeMsg_ = 0, rangeMsg_ = 0;
    // True from the start although no strip exists yet, which is why HasCache also tests the
    // image.
    bool cacheValid_ = true;
    bool vertical_ = false;
};
