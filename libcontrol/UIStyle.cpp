/*
 * Supplies the shared theme and fonts, and the painting and layout helpers for windows. One
 * CUIStyle is built on first use and kept: it reads the style number, then that style's folder,
 * then three colours from a file in that folder. The free drawing functions check painter and
 * rectangle before they paint, and those that change the pen or brush do so under a PainterState.
 * MakeRoundRectRegion builds the shape that ApplyRoundRegion sets as a window's mask.
 */
#include "UIStyle.h"
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>
#include "IniFile.h"
#include "PathUtil.h"

namespace {

// Default colour sets: style 2 is the blue one, every other style grey.
constexpr COLORREF kTitleTopStyle2 = 0xE3B585;
constexpr COLORREF kTitleTopOther = 0xB4B4B4;
constexpr COLORREF kTitleBottom = 0xFFFFFF;
constexpr COLORREF kPopupBaseStyle2 = 0x8B4C0F;
constexpr COLORREF kPopupBaseOther = 0x7F7F7F;

// Empty until InitUIStyle or GetUIStyle fills it. Neither replaces a theme that is already there,
// so references from GetUIStyle stay valid until exit.
std::unique_ptr<CUIStyle>& StyleInstance()
{
    static std::unique_ptr<CUIStyle> style;
    return style;
}

// Saves the painter's state and restores it when the scope ends, on whatever path. The painter
// must not be null, so callers test it first.
class PainterState {
public:
    explicit PainterState(QPainter* dc) : dc_(dc) { dc_->save(); }
    ~PainterState() { dc_->restore(); }

private:
    QPainter* dc_;
};

}  // namespace

CUIStyle::CUIStyle(const std::string& dataFolder)
{
    const std::string ini = JoinPath(dataFolder, "UIStyle.ini");
    styleNumber_ = IniGetInt(ini, "CONFIG", "UI_STYLE", 0);
    const std::string section = "STYLE" + std::to_string(styleNumber_);
    std::string folder = IniGetString(ini, section.c_str(), "FOLDER", "Default", 260);
    const QString themeFolder = QString::fromStdString(JoinPath(dataFolder, "Theme/"));
    // ReadColor builds its path from styleFolder_, so this must be set before the colours are read
    // below.
    styleFolder_ = themeFolder + QString::fromStdString(folder) + '/';
    commonFolder_ = themeFolder + QStringLiteral("Common/");
    logoFolder_ = themeFolder + QStringLiteral("Logo/");

    const bool blue = styleNumber_ == 2;
    m_dwRGBWndPopoTitle[0] = ReadColor(QStringLiteral("m_dwRGBWndPopoTitle[0]"),
                                       blue ? kTitleTopStyle2 : kTitleTopOther);
    m_dwRGBWndPopoTitle[1] = ReadColor(QStringLiteral("m_dwRGBWndPopoTitle[1]"), kTitleBottom);
    m_dwRGBDlgPopupBase = ReadColor(QStringLiteral("m_dwRGBDlgPopupBase"),
                                    blue ? kPopupBaseStyle2 : kPopupBaseOther);
}

COLORREF CUIStyle::ReadColor(const QString& key, COLORREF def) const
{
    // The default takes the same parse as a stored value: 0xE3B585, with red in the lowest byte,
    // becomes "133,181,227".
    const QString defText = QStringLiteral("%1,%2,%3").arg(GetRValue(def)).arg(GetGValue(def)).arg(GetBValue(def));
    const std::string path = (styleFolder_ + QStringLiteral("color_config.ini")).toStdString();
    const QString text = QString::fromStdString(
        IniGetString(path, "COLOR", key.toStdString().c_str(), defText.toStdString().c_str(), 260));
    const QStringList pieces = text.split(',');
    // Components the text lacks stay 0: "10,20" gives red 10, green 20, blue 0. Pieces after the
    // third are ignored.
    int rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        // The number may be infinite or huge, and converting such a double to int is undefined in
        // C++, so those become 0 below. Fractions are cut: 12.9 gives 12.
        const double value = TextToDouble(pieces[i]);
        // Out-of-range values keep their low 8 bits, as the colour macro does.
        rgb[i] = std::isfinite(value) && std::fabs(value) < 2147483647.0 ? static_cast<int>(value) : 0;
    }
    return RGB(rgb[0], rgb[1], rgb[2]);
}

void CUIStyle::DrawTitleGradient(QPainter* dc, QRect rect, int bottom) const
{
    if (bottom == 1)
        DrawVerticalGradient(dc, rect, m_dwRGBWndPopoTitle[1], m_dwRGBWndPopoTitle[0]);
    else
        DrawVerticalGradient(dc, rect, m_dwRGBWndPopoTitle[0], m_dwRGBWndPopoTitle[1]);
}

void CUIStyle::FillPopupBackground(QPainter* dc, QRect rect) const
{
    FillRectColor(dc, rect, m_dwRGBDlgPopupBase);
}

void InitUIStyle(const std::string& dataFolder)
{
    if (!StyleInstance())
        StyleInstance() = std::make_unique<CUIStyle>(dataFolder);
}

CUIStyle& GetUIStyle()
{
    if (!StyleInstance())
        StyleInstance() = std::make_unique<CUIStyle>(GetDataFolder());
    return *StyleInstance();
}

QString GetStyleFolder()
{
    return GetUIStyle().GetStyleFolder();
}

CGlobalFont::CGlobalFont()
{
    // Tahoma where it exists; the fall-backs keep Latin and CJK texts readable.
    const QStringList families = {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                                  QStringLiteral("WenQuanYi Zen Hei")};
    normal_.setFamilies(families);
    normal_.setPixelSize(11);
    // Each font is copied from the one before, so the order matters: bold keeps the families and
    // 11 pixels, the large one keeps the bold weight.
    bold_ = normal_;
    bold_.setWeight(QFont::Bold);
    largeBold_ = bold_;
    largeBold_.setPixelSize(18);
}

CGlobalFont& GetGlobalFont()
{
    // Built at the first call and not at program start, when no QGuiApplication exists yet.
    static CGlobalFont fonts;
    return fonts;
}

// Joins a full-width middle band with one-pixel rows, placed in mirrored pairs at top and bottom.
// The edges r and b are exclusive.
QRegion MakeRoundRectRegion(int l, int t, int r, int b, int cw, int ch)
{
    const int width = r - l, height = b - t;
    if (width <= 0 || height <= 0)
        return QRegion();
    const double rx = std::min(cw, width) / 2.0, ry = std::min(ch, height) / 2.0;
    // Also keeps a zero ry out of the division below.
    if (rx < 1 || ry < 1)
        return QRegion(l, t, width, height);
    const int cornerRows = static_cast<int>(std::ceil(ry));
    QRegion region(l, t + cornerRows, width, std::max(0, height - 2 * cornerRows));
    for (int i = 0; i < cornerRows && i < height; ++i) {
        // Samples the ellipse at the middle of row i. For a 6 x 6 corner rx and ry are 3: row 0
        // has dy 0.83, dx 1.66 and inset 1, while rows 1 and 2 round to inset 0.
        const double dy = (ry - i - 0.5) / ry;
        const double dx = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        const int inset = static_cast<int>(std::lround(rx - dx));
        const int span = width - 2 * inset;
        if (span <= 0)
            continue;
        region += QRegion(l + inset, t + i, span, 1);
        region += QRegion(l + inset, b - 1 - i, span, 1);
    }
    return region;
}

// The mask does not follow the window's size, so this has to be called again after a resize.
void ApplyRoundRegion(QWidget* window)
{
    if (!window)
        return;
    // The client rectangle widened by one, as the region has always been made.
    window->setMask(MakeRoundRectRegion(0, 0, window->width() + 1, window->height() + 1, 6, 6));
    window->update();
}

void DrawVerticalGradient(QPainter* dc, const QRect& rect, COLORREF top, COLORREF bottom)
{
    if (!dc || rect.isEmpty())
        return;
    // QRect::bottom() is top + height - 1, so the end point is worked out from the height to span
    // the full rectangle.
    QLinearGradient gradient(rect.topLeft(), QPointF(rect.left(), rect.top() + rect.height()));
    gradient.setColorAt(0, ToQColor(top));
    gradient.setColorAt(1, ToQColor(bottom));
    dc->fillRect(rect, gradient);
}

void FillRectColor(QPainter* dc, const QRect& rect, COLORREF color)
{
    if (!dc || rect.isEmpty())
        return;
    dc->fillRect(rect, ToQColor(color));
}

void FillWindowClient(QPainter* dc, QWidget* window, COLORREF color)
{
    if (!window)
        return;
    FillRectColor(dc, window->rect(), color);
}

void FrameWindowClient(QWidget* window, QPainter* dc, COLORREF color)
{
    if (!window || !dc || window->rect().isEmpty())
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(QPen(ToQColor(color), 0));
    dc->setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given width and height; the
    // shrink keeps the right and bottom edges inside the window.
    dc->drawRect(window->rect().adjusted(0, 0, -1, -1));
}

void DrawLine(QPainter* dc, QPoint from, QPoint to, COLORREF color)
{
    if (!dc || from == to)
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(QPen(ToQColor(color), 0));
    // The last pixel is left out, as the window system's lines do.
    const QPoint delta = to - from;
    // The distance along the longer axis: (0,0) to (10,0) gives 10 steps and a last point of
    // (9,0). It cannot be 0 in the divisions, since equal points have returned above.
    const int steps = std::max(std::abs(delta.x()), std::abs(delta.y()));
    const QPointF last(from.x() + delta.x() * double(steps - 1) / steps,
                       from.y() + delta.y() * double(steps - 1) / steps);
    if (steps == 1)
        dc->drawPoint(from);
    else
        dc->drawLine(QPointF(from), QPointF(std::round(last.x()), std::round(last.y())));
}

void FillEllipse(QPainter* dc, const QRect& rect, COLORREF color)
{
    if (!dc || rect.isEmpty())
        return;
    PainterState state(dc);
    dc->setRenderHint(QPainter::Antialiasing, true);
    dc->setPen(Qt::NoPen);
    dc->setBrush(ToQColor(color));
    dc->drawEllipse(rect);
}

void LayoutBottomButtons(QWidget* parent, std::initializer_list<QWidget*> windows)
{
    std::vector<QWidget*> list(windows);
    LayoutButtonRow(list.data(), static_cast<int>(list.size()), parent, 12);
}

void LayoutButtonRow(QWidget* const* windows, int count, QWidget* parent, int bottomMargin)
{
    if (!parent || !windows || count <= 0)
        return;
    // Two 80-pixel buttons in a 300-pixel parent: gap 30, total 190, offset 55, so they start at
    // 55 and 165.
    const int gap = count == 3 ? 15 : count == 2 ? 30 : 5;
    int total = gap * (count - 1);
    for (int i = 0; i < count; ++i)
        total += windows[i] ? windows[i]->width() : 0;
    const int offset = (parent->width() - total) / 2;
    // A row that leaves no margin at the left moves nothing.
    if (offset <= 0)
        return;
    int left = offset;
    for (int i = 0; i < count; ++i) {
        QWidget* window = windows[i];
        if (!window)
            continue;
        window->move(left, parent->height() - bottomMargin - window->height());
        left += window->width() + gap;
    }
}

void MoveWindowTo(int x, int y, QWidget* window)
{
    if (window)
        window->move(x, y);
}

double TextToDouble(const QString& text)
{
    // The leading number as atof reads it, but always with a decimal point
    // (the program may run in a comma-decimal locale).
    const std::string bytes = text.toStdString();
    const char* p = bytes.c_str();
    const char* end = p + bytes.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // from_chars takes a minus sign but neither leading spaces nor a plus, so both are skipped by
    // hand. Text after the number is ignored: " +12.5px" gives 12.5.
    if (p < end && *p == '+')
        ++p;
    double value = 0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0;
    return value;
}
