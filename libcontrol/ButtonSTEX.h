// The control library's bitmap button: up to four bitmaps (hover, normal,
// pressed, disabled) whose pixels of a transparent colour let the button's
// background show, a flat hover look with a thin raised border, a caption in
// a font of its own, and a selected mark that keeps the pressed bitmap. The
// search filter panel's hour buttons are made of it.
#pragma once
#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QRect>
#include "ColorRef.h"

class CButtonSTEX : public QPushButton {
    Q_OBJECT
public:
    enum Result { kOk = 0, kBadImage = 1, kBadMask = 2, kBadIndex = 3 };
    enum BitmapIndex { kHoverBitmap = 0, kNormalBitmap = 1, kPressedBitmap = 2, kDisabledBitmap = 3 };
    enum ColorIndex {
        kBackActive = 0, kForeActive = 1, kBackNormal = 2, kForeNormal = 3,
        kBackFocus = 4, kForeFocus = 5, kHighlight = 6, kSelected = 7,
    };

    explicit CButtonSTEX(QWidget* parent = nullptr);

    // Each file loads at its own size; black is the transparent colour. An
    // empty path leaves that bitmap out.
    int SetBitmapFiles(const QString& hover, const QString& normal, const QString& pressed,
                       const QString& disabled);
    // A null first image clears every bitmap. Without a disabled bitmap a grey
    // copy of the first stands in for it.
    int SetBitmaps(const QImage& hover, COLORREF hoverKey, const QImage& normal, COLORREF normalKey,
                   const QImage& pressed, COLORREF pressedKey, const QImage& disabled, COLORREF disabledKey);
    // A null text takes the window text as caption and clears the window
    // text. The caption is laid out at (x, y) or centred on the chosen axes.
    void SetButtonText(const QString& text, bool centreHorizontally, bool centreVertically,
                       int x, int y, int unused1, int unused2, COLORREF normalColor, COLORREF activeColor);
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    void SetFlat(bool flat) { flat_ = flat; update(); }
    int SetColor(int index, COLORREF color);
    COLORREF GetColor(int index) const { return index >= 0 && index < 8 ? colors_[index] : 0; }

    QString GetCaption() const { return caption_; }
    QRect GetCaptionRect() const { return captionRect_; }
    bool IsMouseOver() const { return mouseOver_; }
    // Which bitmap the next paint draws (-1: none).
    int GetBitmapIndex() const;
    bool DrawsGreyCopy() const;

protected:
    virtual void OnDrawBackground(QPainter& dc, const QRect& rect);
    virtual void OnDrawBorder(QPainter& dc, const QRect& rect);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool IsPressed() const { return isDown(); }
    void EndHover();
    static QImage MakeMasked(const QImage& bitmap, COLORREF key);
    static QImage MakeGrey(const QImage& masked);

    QImage bitmaps_[4];          // with the transparent colour made transparent
    QImage greyCopy_;
    bool autoGrey_ = true;
    bool flat_ = true;
    bool border_ = true;
    bool mouseOver_ = false;
    bool selected_ = false;
    QPoint imageOrigin_{3, 3};
    COLORREF colors_[8];
    QFont captionFont_;
    QRect captionRect_;
    QString caption_;
};
