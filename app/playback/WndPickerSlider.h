// The program's generic slider: an integer position in a range drawn as a
// track with a thumb whose length is a fraction of the track. Pressing,
// dragging and the wheel set the position and are posted to the owner's
// window with the two messages it chooses; the setters never notify.
#pragma once
#include <QPointer>
#include <QWidget>

class CWndPickerSlider : public QWidget {
    Q_OBJECT
public:
    explicit CWndPickerSlider(QWidget* parent = nullptr, int controlId = 0);

    int GetDlgCtrlID() const { return controlId_; }
    void SetVertical(bool vertical);
    bool IsVertical() const { return vertical_; }
    void SetRange(int minimum, int maximum);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int GetRangeMax() const { return rangeMax_; }
    int GetRangeMin() const { return rangeMin_; }
    void SetThumbRatio(double ratio);
    double GetThumbRatio() const { return thumbRatio_; }
    void SetNotify(QObject* receiver, unsigned setMsg, unsigned dragMsg);
    void SetDragCursor(unsigned cursorId) { cursorId_ = cursorId; }
    QSize GetThumbSize() const;
    QRect GetThumbRect() const;
    int PosFromPoint(int x, int y) const;
    void SetPosFromPoint(int x, int y) { SetPos(PosFromPoint(x, y)); }

protected:
    // A derived slider draws its own look through these two.
    virtual void DrawBackground(QPainter& dc, const QRect& client, bool vertical);
    virtual void DrawThumb(QPainter& dc, const QRect& thumb, bool vertical);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void NotifySet() const;
    void NotifyDrag() const;
    double PosRatio() const;

    int controlId_;
    bool vertical_ = false;
    int rangeMax_ = 100;
    int rangeMin_ = 0;
    int pos_ = 0;
    bool dragging_ = false;
    double thumbRatio_ = 1.0;
    QPointer<QObject> notifyWnd_;
    unsigned setMsg_ = 0;
    unsigned dragMsg_ = 0;
    unsigned cursorId_ = 0;
};
