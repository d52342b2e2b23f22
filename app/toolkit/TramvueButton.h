// The program's own skinned push button: a normal and an active image drawn
// stretched over the button (normal when normal or disabled, active when
// hovered, pressed or checked) and a caption in a font and colours of its own.
#pragma once
#include <QFont>
#include <QPushButton>
#include "ColorRef.h"
#include "XImg.h"

class CxTramvueButton : public QPushButton {
    Q_OBJECT
public:
    enum DrawState { kNormal = 0, kActive = 1, kPressed = 2, kDisabled = 3 };

    explicit CxTramvueButton(QWidget* parent = nullptr);

    // A file that does not load leaves that image empty; it is not drawn.
    void SetImages(const QString& normal, const QString& active);
    // -1 centres the caption in the whole button; otherwise it starts at x
    // and is centred between max(y, 0) and the bottom.
    void SetTextX(int x) { textX_ = x; }
    void SetTextY(int y) { textY_ = y; }
    void SetText(const QString& text);
    QString GetText() const { return caption_; }
    void SetCheck(bool checked);
    bool GetCheck() const { return checked_; }
    void SetTextColors(COLORREF normal, COLORREF active);
    void SetTextFont(int pixelSize, int weight);

    DrawState GetDrawState() const;
    bool IsHovered() const { return hover_; }
    COLORREF GetTextColor(DrawState state) const { return textColors_[state]; }
    const QFont& GetTextFont() const { return font_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetHover(bool hover);

    CxImg images_[4];
    COLORREF textColors_[4] = {0xFFFFFF, 0xFF0000, 0xFF0000, 0xFFFFFF};
    QString caption_;
    QFont font_;
    int textX_ = -1;
    int textY_ = -1;
    bool checked_ = false;
    bool hover_ = false;
};
