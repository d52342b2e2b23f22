// Owner-drawn report lists. CListColor draws every row itself: a background
// in one of two colours, a 2-pixel separator at the bottom, the first
// column's text centred and every further column through DrawSubItem, with
// a settable row height. CListChannelRecord draws in every further column a
// bar of one day (0 to 86400 seconds) with the recorded periods coloured.
#pragma once
#include <QRect>
#include <QTreeWidget>
#include "ColorRef.h"
#include "DrawColorCell.h"
#include "SystemTime.h"

class QPainter;

// One draw request for one row, as the list hands it to DrawItem.
struct ListDrawRequest {
    int row = 0;
    QRect rect;                 // the whole row
    bool selected = false;
    bool focused = false;
    bool drawEntire = true;     // false: only the selection or focus changed
};

class CListColor : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr COLORREF kNormalBack = 0xF2F2F2;
    static constexpr COLORREF kNormalText = 0x000000;
    static constexpr COLORREF kSeparator = 0xC7C7C7;

    explicit CListColor(QWidget* parent = nullptr);
    ~CListColor() override;

    // 0 or less keeps the list's own row height. Rows are measured again.
    void SetRowHeight(int height);
    int GetRowHeight() const { return rowHeight_; }
    void SetBackColors(COLORREF normal, COLORREF selected);
    void SetTextColors(COLORREF normal, COLORREF selected);
    // Selected rows stay highlighted while the list has no focus.
    void SetShowSelectionAlways(bool on);

    virtual void DrawItem(QPainter* dc, const ListDrawRequest& request);
    // The measured item height becomes the row height when it is above 0.
    virtual void MeasureItem(int* itemHeight) const;
    virtual void DrawSubItem(int row, int column, QPainter* dc, const QRect& cell);

    // The label rectangle of a cell in viewport coordinates; false when the
    // column does not exist or is hidden.
    bool GetCellRect(int row, int column, QRect* cell) const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int rowHeight_ = 0;
    COLORREF selectedBack_;
    COLORREF normalBack_ = kNormalBack;
    COLORREF normalText_ = kNormalText;
    COLORREF selectedText_;
    COLORREF separator_ = kSeparator;
    bool showSelectionAlways_ = false;
};

class CListChannelRecord : public CListColor {
    Q_OBJECT
public:
    static constexpr COLORREF kNormalSegment = 0x0AFF0A;   // green
    static constexpr COLORREF kAlarmSegment = 0x0A0AFF;    // red
    static constexpr int kDaySeconds = 86400;

    explicit CListChannelRecord(QWidget* parent = nullptr);

    // A period from start lasting the seconds, green when normal, else red.
    // The start counts as seconds of its day, or as calendar seconds when
    // calendarTime is set. No repaint.
    void AddSegment(const SYSTEMTIME& start, int durationSeconds, bool normal, bool calendarTime);
    void ClearSegments();
    void RemoveSegmentsEndingAfter(int seconds);
    std::vector<ColorCell> GetSegments() { return bar_.GetCells(); }

    void DrawSubItem(int row, int column, QPainter* dc, const QRect& cell) override;

private:
    CDrawColorCell bar_;
};
