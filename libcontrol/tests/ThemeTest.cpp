// The theme's colour table and folders, the shared fonts and the drawing
// functions that lay out and fill.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <fstream>
#include "UIStyle.h"

namespace {
// The stream is a temporary, so the file is closed when the statement ends and a theme built on
// the next line reads the full text. The folder is made first because ofstream does not create
// one.
void WriteFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream(path.toStdString(), std::ios::trunc) << text;
}
}  // namespace

// The theme tests build their own CUIStyle from a fresh temporary folder, so no settings carry
// over between them. A slot with a _data partner runs once per row.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void defaultColoursDependOnTheStyleNumber_data();
    void defaultColoursDependOnTheStyleNumber();
    void colourValuesKeepTheirLowBytes_data();
    void colourValuesKeepTheirLowBytes();
    void folderNameChoosesTheStyleFolder();
    void fontsAreTheSharedThree();
    void titleGradientReversesForTheBottomBar();
    void buttonRowIsCentredAboveTheBottom();
    void emptyRectanglesDrawNothing();
    void textToDoubleIgnoresTheLocale();
};

void ThemeTest::defaultColoursDependOnTheStyleNumber_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<uint>("titleTop");
    QTest::addColumn<uint>("titleBottom");
    QTest::addColumn<uint>("frame");
    // Colours are 0x00BBGGRR: E3 is the blue part, B5 the green and 85 the red.
    QTest::newRow("style 2 is blue") << 2 << 0xE3B585u << 0xFFFFFFu << 0x8B4C0Fu;
    QTest::newRow("style 5 is grey") << 5 << 0xB4B4B4u << 0xFFFFFFu << 0x7F7F7Fu;
    QTest::newRow("style 0 is grey") << 0 << 0xB4B4B4u << 0xFFFFFFu << 0x7F7F7Fu;
}

void ThemeTest::defaultColoursDependOnTheStyleNumber()
{
    QFETCH(int, style);
    QTemporaryDir data;
    // No colour file is written, so the members checked below show the built-in defaults for the
    // style number.
    WriteFile(data.filePath("UIStyle.ini"), "[CONFIG]\nUI_STYLE=" + std::to_string(style) + "\n");
    const CUIStyle theme(data.path().toStdString() + "/");
    QCOMPARE(theme.GetStyleNumber(), style);
    QFETCH(uint, titleTop);
    QFETCH(uint, titleBottom);
    QFETCH(uint, frame);
    QCOMPARE(theme.m_dwRGBWndPopoTitle[0], titleTop);
    QCOMPARE(theme.m_dwRGBWndPopoTitle[1], titleBottom);
    QCOMPARE(theme.m_dwRGBDlgPopupBase, frame);
}

void ThemeTest::colourValuesKeepTheirLowBytes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<uint>("expected");
    QTest::newRow("red") << "255,0,0" << 0x0000FFu;
    // A missing part counts as 0: 1 is the red byte and 2 the green, giving 0x000201.
    QTest::newRow("missing blue") << "1,2" << 0x000201u;
    // 300 is 0x12C and just its low byte 0x2C is kept; the two 20s are 0x14.
    QTest::newRow("300 wraps") << "300,20,20" << 0x14142Cu;
    QTest::newRow("fourth ignored") << "10,20,30,40" << 0x1E140Au;
    QTest::newRow("not numbers") << "a,b,c" << 0x000000u;
    QTest::newRow("-1 is 255") << "-1,0,0" << 0x0000FFu;
}

void ThemeTest::colourValuesKeepTheirLowBytes()
{
    QFETCH(QString, value);
    QFETCH(uint, expected);
    QTemporaryDir data;
    // Without a UIStyle.ini the theme reads its colours from Theme/Default.
    WriteFile(data.filePath("Theme/Default/color_config.ini"),
              "[COLOR]\nm_dwRGBDlgPopupBase=" + value.toStdString() + "\n");
    const CUIStyle theme(data.path().toStdString() + "/");
    QCOMPARE(theme.m_dwRGBDlgPopupBase, expected);
    QCOMPARE(theme.m_dwRGBWndPopoTitle[0], 0xB4B4B4u);   // the keys not in the file keep their defaults
}

void ThemeTest::folderNameChoosesTheStyleFolder()
{
    QTemporaryDir data;
    // The lower-case section and key must be found as well. Style 3 leads to the section STYLE3,
    // whose FOLDER names the folder under Theme.
    WriteFile(data.filePath("UIStyle.ini"), "[config]\nui_style=3\n[STYLE3]\nFOLDER=Blue\n");
    WriteFile(data.filePath("Theme/Blue/color_config.ini"), "[COLOR]\nm_dwRGBWndPopoTitle[1]=1,2,3\n");
    const CUIStyle theme(data.path().toStdString() + "/");
    QCOMPARE(theme.GetStyleFolder(), data.path() + "/Theme/Blue/");
    // The common and logo folders do not follow the style's folder name.
    QCOMPARE(theme.GetCommonFolder(), data.path() + "/Theme/Common/");
    QCOMPARE(theme.GetLogoFolder(), data.path() + "/Theme/Logo/");
    // Shows that the colours came from Theme/Blue: 1,2,3 is stored with red in the low byte.
    QCOMPARE(theme.m_dwRGBWndPopoTitle[1], 0x030201u);
}

void ThemeTest::fontsAreTheSharedThree()
{
    const CGlobalFont& fonts = GetGlobalFont();
    QCOMPARE(fonts.GetNormalFont().pixelSize(), 11);
    QCOMPARE(fonts.GetBoldFont().pixelSize(), 11);
    QCOMPARE(fonts.GetLargeBoldFont().pixelSize(), 18);
    QVERIFY(fonts.GetNormalFont().weight() < QFont::Bold);
    QCOMPARE(fonts.GetBoldFont().weight(), QFont::Bold);
    QCOMPARE(fonts.GetLargeBoldFont().weight(), QFont::Bold);
    // Checks the first choice of family; further entries in the list would be fallbacks.
    QCOMPARE(fonts.GetNormalFont().families().first(), QStringLiteral("Tahoma"));
    // Equal addresses mean that both calls return the same object, not a copy.
    QCOMPARE(&GetGlobalFont(), &fonts);
}

void ThemeTest::titleGradientReversesForTheBottomBar()
{
    QTemporaryDir data;
    WriteFile(data.filePath("Theme/Default/color_config.ini"),
              "[COLOR]\nm_dwRGBWndPopoTitle[0]=0,0,0\nm_dwRGBWndPopoTitle[1]=255,255,255\n");
    const CUIStyle theme(data.path().toStdString() + "/");
    QImage caption(10, 100, QImage::Format_RGB32), bottom(10, 100, QImage::Format_RGB32);
    {
        QPainter p(&caption);
        // With 0 the gradient runs from colour 0 at the top to colour 1 at the bottom; with 1 it
        // is turned round. The limits 10 and 245 allow for the end rows not being pure black or
        // white.
        theme.DrawTitleGradient(&p, caption.rect(), 0);
        QPainter q(&bottom);
        theme.DrawTitleGradient(&q, bottom.rect(), 1);
    }
    QVERIFY(qGray(caption.pixel(5, 0)) < 10);
    QVERIFY(qGray(caption.pixel(5, 99)) > 245);
    QVERIFY(qGray(bottom.pixel(5, 0)) > 245);
    QVERIFY(qGray(bottom.pixel(5, 99)) < 10);
}

void ThemeTest::buttonRowIsCentredAboveTheBottom()
{
    QWidget parent;
    parent.resize(300, 200);
    QPushButton a(&parent), b(&parent), c(&parent);
    for (QPushButton* button : {&a, &b, &c})
        button->setGeometry(7, 7, 80, 20);
    // Two 80 pixel buttons with a gap of 30 take 190, so the row starts at (300 - 190) / 2 = 55
    // and the second button stands at 55 + 80 + 30 = 165. Both leave 12 pixels below them.
    LayoutBottomButtons(&parent, {&a, &b});
    QCOMPARE(a.pos(), QPoint(55, 200 - 12 - 20));
    QCOMPARE(b.pos(), QPoint(165, 168));
    LayoutBottomButtons(&parent, {&a, &b, &c});       // gap 15: total 270, offset 15
    QCOMPARE(a.x(), 15);
    QCOMPARE(b.x(), 110);
    QCOMPARE(c.x(), 205);
    parent.resize(200, 200);
    // The row still needs 270 pixels and the parent has 200, so the earlier positions must remain.
    LayoutBottomButtons(&parent, {&a, &b, &c});       // wider than the parent: nothing moves
    QCOMPARE(a.x(), 15);
    QCOMPARE(c.x(), 205);
}

void ThemeTest::emptyRectanglesDrawNothing()
{
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Each of these five calls has nothing to draw: zero width, no painter, right before left, a
    // null rectangle, and a line that ends where it starts. Colour 0 is black, so a stray pixel
    // would show on the white image.
    DrawVerticalGradient(&p, QRect(5, 5, 0, 10), 0, 0);
    DrawVerticalGradient(nullptr, QRect(0, 0, 20, 20), 0, 0);
    FillRectColor(&p, RectLTRB(10, 10, 5, 15), 0);
    FillEllipse(&p, QRect(), 0);
    DrawLine(&p, QPoint(0, 19), QPoint(0, 19), 0);
    // Painting is ended before the pixels are read.
    p.end();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));

    // A line leaves its end point out.
    QPainter q(&image);
    DrawLine(&q, QPoint(2, 2), QPoint(12, 2), RGB(255, 0, 0));
    q.end();
    QCOMPARE(image.pixel(2, 2), qRgb(255, 0, 0));
    // From 2 to 12 the line covers columns 2 to 11, so 11 is red and 12 stays white.
    QCOMPARE(image.pixel(11, 2), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(12, 2), qRgb(255, 255, 255));
}

void ThemeTest::textToDoubleIgnoresTheLocale()
{
    // German number format uses a decimal comma, so a locale-dependent parser would stop at the
    // point and read 12. setlocale returns null if that locale is not installed, and the checks
    // then run under the one already set.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Leading space is skipped and reading stops at the first character that is not part of the
    // number.
    QCOMPARE(TextToDouble(QStringLiteral(" 12.75abc")), 12.75);
    QCOMPARE(TextToDouble(QStringLiteral("+3")), 3.0);
    // Text without a number gives 0, as does a null string.
    QCOMPARE(TextToDouble(QStringLiteral("abc")), 0.0);
    QCOMPARE(TextToDouble(QString()), 0.0);
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

// Supplies main() with the QApplication that the buttons and fonts need.
QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
