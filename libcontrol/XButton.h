// Skinned push buttons of the control library: CxButton paints one of four
// skin images by drawing state with an optional caption in the shared fonts,
// and shows its hover look while the mouse is over it. CxTextButton draws
// the button's own text centred (the text buttons of the popup dialogs).
#pragma once
#include <QPushButton>
#include <memory>
#include "ColorRef.h"
#include "SkinImage.h"

class CxButton : public QPushButton {
    Q_OBJECT
public:
    // Drawing states; each names the image drawn in it.
    enum DrawState { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    explicit CxButton(QWidget* parent = nullptr);
    ~CxButton() override;

    // With both normal and pressed given: hover falls back to pressed and
    // disabled to normal. Otherwise the style folder's default skins. The
    // button then takes the normal image's size.
    virtual void SetImages(const QString& normal = {}, const QString& pressed = {},
                           const QString& hover = {}, const QString& disabled = {});
    void SetText(const QString& text);
    QString GetText() const { return caption_; }
    void SetActiveTextColor(COLORREF color) { activeTextColor_ = color; update(); }
    void SetNormalTextColor(COLORREF color) { normalTextColor_ = color; update(); }
    void SetDisabledTextColor(COLORREF color) { disabledTextColor_ = color; update(); }
    // -1 centres the caption on that axis.
    void SetTextPos(int x, int y) { textX_ = x; textY_ = y; update(); }
    void SetBold(bool bold) { bold_ = bold; update(); }
    // A checked button keeps its pressed look except while hovered.
    void SetCheck(bool checked) { checked_ = checked; update(); }
    bool GetCheck() const { return checked_; }

    int GetControlId() const { return controlId_; }
    void SetControlId(int id) { controlId_ = id; }

    // The state the next paint uses.
    DrawState GetDrawState() const;
    bool IsHovered() const { return hover_; }
    const CSkinImage* GetImage(int state) const { return images_[state].get(); }

protected:
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void DrawCaption(QPainter& dc, DrawState state);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    QString caption_;
    int textX_ = -1;
    int textY_ = -1;
    bool checked_ = false;
    COLORREF activeTextColor_ = 0;
    COLORREF normalTextColor_ = 0;
    COLORREF disabledTextColor_ = 0x7F7F7F;
    bool bold_ = false;

private:
    void EnterHover();
    void LeaveHover();

    std::unique_ptr<CSkinImage> images_[4];
    bool hover_ = false;
    int controlId_ = 0;
};

class CxTextButton : public CxButton {
    Q_OBJECT
public:
    explicit CxTextButton(QWidget* parent = nullptr);

protected:
    // The button's own text when no caption is set, in the normal font,
    // always centred vertically.
    void DrawCaption(QPainter& dc, DrawState state) override;
};
