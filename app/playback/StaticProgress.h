// A small skinned bar: a background image, a fill image up to the position
// and a thumb centred on it. The user clicks or drags the position; the bar
// tells its notify window once, at the release, with the final position.
#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

class CStaticProgress : public QWidget {
    Q_OBJECT
public:
    explicit CStaticProgress(QWidget* parent = nullptr, int controlId = 0);

    int GetDlgCtrlID() const { return controlId_; }
    void SetDlgCtrlID(int id) { controlId_ = id; }

    // Both images are taken over even when a file does not load (then an
    // empty image that draws nothing); nothing happens for a null path.
    void SetBitmapFiles(const QString& background, const QString& fill);
    // Only a thumb that loads replaces the previous one.
    void SetThumbFile(const QString& path);
    // A pointing-hand cursor over the bar while set.
    void SetCursorId(unsigned id) { cursorId_ = id; }
    void SetRange(int lo, int hi);
    void GetRange(int& lo, int& hi) const;
    bool SetPos(int pos);
    int GetPos() const { return position_; }
    bool SetStep(int step);
    bool OffsetPos(int n);
    bool StepIt() { return OffsetPos(step_); }
    void SetNotifyWnd(QObject* receiver) { notifyWnd_ = receiver; }
    void SetToolTipText(const QString& text);
    void NotifyChanged();

    int PosFromPoint(int x, int y) const;
    void SetPosFromPoint(int x, int y) { SetPos(PosFromPoint(x, y)); }
    bool IsDragging() const { return dragging_; }
    // The thumb's place at the last paint (tests).
    QRect GetThumbRect() const { return thumbRect_; }
    int GetFillWidth() const { return fillWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Notify(unsigned message);

    int controlId_;
    int minimum_ = 1;
    int maximum_ = 100;
    int step_ = 1;
    int position_ = 0;
    float fraction_ = 0;
    QRect lastClient_;
    QImage background_;
    QImage fill_;
    QImage thumb_;
    bool dragging_ = false;
    QPointer<QObject> notifyWnd_;
    unsigned cursorId_ = 0;
    QRect thumbRect_;
    int fillWidth_ = 0;
};
