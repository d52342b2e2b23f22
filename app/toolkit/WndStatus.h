// A dark status strip with the three acceleration axes, the speed in km/h
// and in mp/h, and a counter beside a small image.
#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>
#include "ColorRef.h"
#include "XImg.h"

struct SensorRecord;

// One text of a strip as it is drawn: left edge, top, colour.
struct StripText {
    QString text;
    int x = 0;
    int y = 0;
    COLORREF color = 0;
};

class CWndStatus : public QWidget {
    Q_OBJECT
public:
    static constexpr COLORREF kBackColor = 0x111111;
    static constexpr COLORREF kXColor = 0xFFFFFF;
    static constexpr COLORREF kYColor = 0x201AEB;
    static constexpr COLORREF kZColor = 0x327C1C;
    static constexpr COLORREF kSpeedColor = 0xFFFFFF;
    static constexpr COLORREF kUnitColor = 0x251BE9;
    static constexpr COLORREF kCounterColor = 0x379B37;

    explicit CWndStatus(QWidget* parent = nullptr);

    void SetX(int value) { x_ = value; }
    void SetY(int value) { y_ = value; }
    void SetZ(int value) { z_ = value; }
    void SetScaled(bool scaled);
    void SetSpeed(int tenths, bool mph);
    // The axes from a sensor record, scaled by its divisor.
    void SetSensor(int, int, const SensorRecord* record);
    void Clear();
    void Refresh() { update(); }
    bool LoadImage(const QString& path);

    int GetX() const { return x_; }
    int GetY() const { return y_; }
    int GetZ() const { return z_; }
    int GetCounter() const { return counter_; }

    // The texts as drawn into a client rectangle (none when it is too narrow).
    std::vector<StripText> LayoutTexts(const QRect& client) const;
    void Draw(QPainter* dc, const QRect& client);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CxImg image_;
    int x_ = 0;
    int y_ = 0;
    int z_ = 0;
    bool scaled_ = false;
    int speed_ = 0;
    bool mph_ = false;
    QFont font_;
    int counter_ = 0;
};
