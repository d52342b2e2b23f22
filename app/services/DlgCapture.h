// The capture popup: a small framed thumbnail of the picture just captured.
// Each showing lasts two seconds, ends when the popup loses activation, and
// a click tells the notify window (WM_CAPTURE_CLICK with the popup's tag).
#pragma once
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include "XImg.h"

class CDlgCapture : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 165;
    static constexpr int kHideTimerId = 1234;
    static constexpr int kShowMs = 2000;

    explicit CDlgCapture(QWidget* parent = nullptr);
    ~CDlgCapture() override;

    void SetPicture(const QString& path);
    void SetNotifyWnd(QObject* window) { notifyWnd_ = window; }
    void SetTag(int tag) { tag_ = tag; }
    int GetTag() const { return tag_; }
    const CxImg& GetPicture() const { return picture_; }
    bool IsHideTimerActive() const { return hideTimer_.isActive(); }
    // The end of the two seconds, as the timer takes it.
    void OnHideTimer();

    void accept() override {}
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawFrame(QPainter& dc);

    CxImg picture_;
    int tag_ = 0;
    QPointer<QObject> notifyWnd_;
    QTimer hideTimer_;
};
