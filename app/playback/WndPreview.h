// One cell of the preview page: a picture tile in the upper 70% with a thin
// frame that shows the selection, and below it a caption of three or four
// lines (type, start, duration, alarm) describing the file group shown. A
// click or double-click anywhere on the cell is posted to the parent window.
#pragma once
#include <QRect>
#include <QString>
#include <QWidget>
#include "FileRecord.h"
#include "WndImg.h"

class QPainter;

class CWndPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kImageTileId = 1001;

    explicit CWndPreview(QWidget* parent = nullptr);
    ~CWndPreview() override;

    void SetCellPos(int pos) { cellPos_ = pos; }
    int GetCellPos() const { return cellPos_; }

    int SetImage(const QString& path) { return imageTile_.SetImage(path); }
    void ClearImage() { imageTile_.ClearImage(); }
    bool HasImage() const { return imageTile_.HasImage(); }
    QString GetImage() const { return imageTile_.GetImage(); }
    CWndImg* GetImageTile() { return &imageTile_; }

    void SetRecordIndex(int index) { recordIndex_ = index; }
    int GetRecordIndex() const { return recordIndex_; }
    // Null empties every caption value; the second argument is not used.
    void SetRecord(const FileRecord* record, int unused = 0);
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    void SetFontHeight(int height) { fontHeight_ = height; }
    void SetAlarmText(const QString& text);

    QRect GetImageRect() const { return imageRect_; }
    QRect GetCaptionRect() const { return captionRect_; }
    QRect GetFrameRect() const { return frameRect_; }
    QString GetTypeText() const { return typeText_; }
    QString GetStartText() const { return startText_; }
    QString GetDurationText() const { return durationText_; }
    // The caption lines as drawn: label, ":" and value.
    QStringList GetCaptionLines() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Layout();
    void NotifyParent(int what);
    void DrawFrame(QPainter& dc) const;
    void DrawCaption(QPainter& dc) const;

    CWndImg imageTile_;
    QRect imageRect_;
    QRect captionRect_;
    QRect frameRect_;
    int cellPos_ = 0;
    bool selected_ = false;
    int fontHeight_;
    QString typeText_;
    QString startText_;
    QString durationText_;
    QString alarmText_;
    int recordIndex_ = -1;
};
