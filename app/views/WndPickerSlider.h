// The program's generic slider: an integer position within a range, drawn as
// a track with a thumb whose length is a fraction of the track, horizontal or
// vertical. Pressing, dragging and the wheel set the position, and each
// change is posted to the window the owner names with the owner's messages
// (wParam the control id, lParam the position). Setters never notify.
#pragma once
#include <QSize>
#include <QWidget>
#include "ViewRect.h"

class CWndPickerSlider : public QWidget {
    Q_OBJECT
public:
    CWndPickerSlider(QWidget* parent, int controlId);
    ~CWndPickerSlider() override = default;

    int GetControlId() const { return controlId_; }
    void SetVertical(bool vertical);
    bool IsVertical() const { return vertical_; }
    void SetRange(int min, int max);
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    int GetRangeMax() const { return rangeMax_; }
    int GetRangeMin() const { return rangeMin_; }
    // Limited to 0.01 .. 0.99.
    void SetThumbRatio(double ratio);
    double GetThumbRatio() const { return thumbRatio_; }
    void SetNotify(QObject* receiver, unsigned setMessage, unsigned dragMessage);
    // Non-zero: the pointing hand over the slider.
    void SetDragCursor(unsigned cursorId);

    // Geometry for the current client size.
    QSize GetThumbSize() const;
    ViewRect GetThumbRect() const;
    int PosFromPoint(QPoint point) const;

protected:
    virtual void DrawBackground(QPainter* dc, const ViewRect& client, bool vertical);
    virtual void DrawThumb(QPainter* dc, const ViewRect& thumb, bool vertical);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetPosFromPoint(QPoint point) { SetPos(PosFromPoint(point)); }
    void NotifySet();
    void NotifyDrag();
    double PosRatio() const;

    int controlId_;
    bool vertical_ = false;
    int rangeMax_ = 100;
    int rangeMin_ = 0;
    int pos_ = 0;
    bool dragging_ = false;
    double thumbRatio_ = 1.0;
    QObject* notify_ = nullptr;
    unsigned setMessage_ = 0;
    unsigned dragMessage_ = 0;
    unsigned cursorId_ = 0;
};
