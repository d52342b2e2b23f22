// The skinned slider of the curve windows: the generic slider with its track
// and thumb drawn from three images each (left end, stretched middle, right
// end). Without all three images of a part that part is not drawn.
#pragma once
#include "ViewRect.h"
#include "WndPickerSlider.h"
#include "XImg.h"

class CWndSliderEx : public CWndPickerSlider {
    Q_OBJECT
public:
    using CWndPickerSlider::CWndPickerSlider;
    ~CWndSliderEx() override = default;

    void SetBackgroundImages(const QString& left, const QString& middle, const QString& right);
    void SetThumbImages(const QString& left, const QString& middle, const QString& right);
    bool HasBackgroundImages() const { return bgLeft_.IsValid() && bgMid_.IsValid() && bgRight_.IsValid(); }
    bool HasThumbImages() const { return thumbLeft_.IsValid() && thumbMid_.IsValid() && thumbRight_.IsValid(); }

protected:
    void DrawBackground(QPainter& dc, const QRect& track, bool vertical) override;
    void DrawThumb(QPainter& dc, const QRect& thumb, bool vertical) override;

private:
    CxImg bgLeft_, bgMid_, bgRight_;
    CxImg thumbLeft_, thumbMid_, thumbRight_;
};
