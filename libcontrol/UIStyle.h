// The theme of the control library: which style folder under Theme/ the
// library's own skin images come from and the three colours of the popup
// dialogs (UIStyle.ini and the style's color_config.ini, read once), the
// three shared fonts, and the free drawing functions every window shares.
#pragma once
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <initializer_list>
#include <string>
#include "ColorRef.h"

class QPainter;
class QWidget;

class CUIStyle {
public:
    // Reads dataFolder + "UIStyle.ini" and the chosen style's colour file.
    explicit CUIStyle(const std::string& dataFolder);
    virtual ~CUIStyle() = default;

    // Folders end with '/'.
    QString GetStyleFolder() const { return styleFolder_; }
    QString GetCommonFolder() const { return commonFolder_; }
    QString GetLogoFolder() const { return logoFolder_; }
    int GetStyleNumber() const { return styleNumber_; }

    // The colour under key in section COLOR of the style's color_config.ini
    // ("r,g,b"), or def when the key is missing.
    COLORREF ReadColor(const QString& key, COLORREF def) const;
    // Caption-bar gradient: top colour 0 to bottom colour 1; bottom = 1 reverses it.
    void DrawTitleGradient(QPainter* dc, QRect rect, int bottom) const;
    void FillPopupBackground(QPainter* dc, QRect rect) const;

    COLORREF m_dwRGBWndPopoTitle[2];
    COLORREF m_dwRGBDlgPopupBase;

private:
    QString styleFolder_;
    QString commonFolder_;
    QString logoFolder_;
    int styleNumber_ = 0;
};

// Builds the theme from the given data folder; only the first call (or the
// first GetUIStyle) builds it. The program calls GetUIStyle, which reads
// from GetDataFolder(); tools and tests name their folder first.
void InitUIStyle(const std::string& dataFolder);
CUIStyle& GetUIStyle();
QString GetStyleFolder();

class CGlobalFont {
public:
    CGlobalFont();
    virtual ~CGlobalFont() = default;
    const QFont& GetNormalFont() const { return normal_; }
    const QFont& GetBoldFont() const { return bold_; }
    const QFont& GetLargeBoldFont() const { return largeBold_; }

private:
    QFont normal_;
    QFont bold_;
    QFont largeBold_;
};

// Needs a running QGuiApplication.
CGlobalFont& GetGlobalFont();

// Drawing functions. A null painter draws nothing; every function leaves the
// painter's pen, brush and font as it found them.
void ApplyRoundRegion(QWidget* window);
void DrawVerticalGradient(QPainter* dc, const QRect& rect, COLORREF top, COLORREF bottom);
void FillRectColor(QPainter* dc, const QRect& rect, COLORREF color);
void FillWindowClient(QPainter* dc, QWidget* window, COLORREF color);
void FrameWindowClient(QWidget* window, QPainter* dc, COLORREF color);
// The end point itself is not drawn.
void DrawLine(QPainter* dc, QPoint from, QPoint to, COLORREF color);
void FillEllipse(QPainter* dc, const QRect& rect, COLORREF color);
// A centred row of windows 12 pixels above the parent's bottom.
void LayoutBottomButtons(QWidget* parent, std::initializer_list<QWidget*> windows);
void LayoutButtonRow(QWidget* const* windows, int count, QWidget* parent, int bottomMargin);
// Moves the window's top-left corner in its parent's coordinates.
void MoveWindowTo(int x, int y, QWidget* window);
// The leading decimal number of the text (as atof); 0 when there is none.
double TextToDouble(const QString& text);

// Rounded-rectangle region of (l, t, r, b) with a corner ellipse of cw x ch,
// as the window system builds it; masks windows into that shape.
class QRegion;
QRegion MakeRoundRectRegion(int l, int t, int r, int b, int cw, int ch);
