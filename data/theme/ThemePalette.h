// The colours of the Tramvue skin: dark blue-grey chrome, light work panels
// (the windows paint RGB 230 themselves) and one blue accent.
#pragma once
#include <QColor>

namespace palette {
const QColor kNavy900(0x16, 0x21, 0x2E);
const QColor kNavy800(0x1E, 0x2B, 0x3A);
const QColor kSlate700(0x2C, 0x3E, 0x50);
const QColor kSlate600(0x3A, 0x4F, 0x66);
const QColor kSlate500(0x4F, 0x66, 0x80);
const QColor kSlate400(0x6B, 0x80, 0x96);
const QColor kSlate300(0x8F, 0xA3, 0xB8);
const QColor kSlate200(0xB8, 0xC4, 0xD0);
const QColor kSlate100(0xDC, 0xE3, 0xEA);
const QColor kSlate50(0xF2, 0xF5, 0xF8);
const QColor kPanel(230, 230, 230);
const QColor kAccent(0x2F, 0x8F, 0xE0);
const QColor kAccentDark(0x1F, 0x6F, 0xB8);
const QColor kAccentLight(0x5A, 0xB0, 0xF5);
const QColor kAccentPale(0xDC, 0xEB, 0xFA);
const QColor kAmber(0xF5, 0xA6, 0x23);
const QColor kRed(0xE0, 0x48, 0x48);
const QColor kGreen(0x3D, 0xBE, 0x7A);
const QColor kWhite(255, 255, 255);
// Gradients the windows draw themselves, which button images sit on.
const QColor kTopBarTop(230, 230, 230);
const QColor kTopBarBottom(183, 183, 183);
const QColor kCaptionTop(0xD5, 0xDE, 0xE8);
const QColor kCaptionBottom(0xF4, 0xF7, 0xFA);
const QColor kCtrlBarTop(0xF7, 0xF9, 0xFB);
const QColor kCtrlBarBottom(0xD6, 0xDD, 0xE5);
}  // namespace palette
