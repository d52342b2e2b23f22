// The skin as the build draws it into the program folder.
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextStream>
#include <QTest>
#include "IniFile.h"
#include "PictureEx.h"
#include "UIStyle.h"

// Checks the skin in the built program folder, both as plain files and through the classes that
// read it. One test decodes each image named in the list file and compares its size. The others
// look for particular file names, read colours back through CUIStyle and step the loading
// animation through CPictureEx. The tests share only the folder path, so they can run in any
// order.
class ThemeFilesTest : public QObject {
    Q_OBJECT
private slots:
    void everyListedImageDecodesAtItsSize();
    void namesTheProgramLoadsArePresent();
    void themeSettingsAreReadable();
    void loadingAnimationPlays();
};

namespace {
// Ends in a slash, so relative names are appended to it directly.
const QString kTheme = QStringLiteral(TRAMVUE_BIN_DIR "/Theme/");
}

void ThemeFilesTest::everyListedImageDecodesAtItsSize()
{
    QFile list(QStringLiteral(THEME_LIST));
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream lines(&list);
    int count = 0;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Name, width and height, split at runs of blanks: "a.bmp 20 10" must decode to 20 by 10
        // pixels.
        const QStringList fields = line.split(QRegularExpression("\\s+"));
        const QImage image(kTheme + fields[0]);
        QVERIFY2(!image.isNull(), qPrintable(fields[0]));
        QCOMPARE(image.size(), QSize(fields[1].toInt(), fields[2].toInt()));
        ++count;
    }
    // An empty or cut-off list would otherwise pass, as the loop would have little to check.
    QVERIFY(count > 100);
}

void ThemeFilesTest::namesTheProgramLoadsArePresent()
{
    // File names are case-sensitive here: the report button's normal image is upper case.
    for (const char* name : {"play_ctrl_bar/report.JPG", "play_ctrl_bar/report_sel.jpg", "Default/btn_bk.jpg",
                             "Default/top_tag_btn_exit_over.jpg", "logo/logo.png", "loading.gif",
                             "panel_file/btn_sel_small.jpg", "msgbox/question.bmp", "tree/tree_item.bmp",
                             "curve/time_scale_thumb.png", "slider/slider_thumb_mid.png", "video_bk_small.bmp"})
        QVERIFY2(QFile::exists(kTheme + name), name);
    QVERIFY(!QFile::exists(kTheme + "play_ctrl_bar/report.jpg"));
    // Hour-button bitmaps hold no pure black, which the button would make transparent.
    const QImage hour(kTheme + "panel_file/btn_normal.bmp");
    // The mask drops the alpha byte, so opaque black (0xFF000000) is caught as well.
    for (int y = 0; y < hour.height(); ++y)
        for (int x = 0; x < hour.width(); ++x)
            QVERIFY((hour.pixel(x, y) & 0xFFFFFF) != 0);
}

void ThemeFilesTest::themeSettingsAreReadable()
{
    const CUIStyle theme(TRAMVUE_BIN_DIR "/");
    QCOMPARE(theme.GetStyleFolder(), kTheme + "Default/");
    // These are the palette's kSlate600 (0x3A, 0x4F, 0x66) and, for the two title colours,
    // kCaptionTop and kCaptionBottom; a change there must be made here too.
    QCOMPARE(theme.m_dwRGBDlgPopupBase, RGB(58, 79, 102));
    QCOMPARE(theme.m_dwRGBWndPopoTitle[0], RGB(213, 222, 232));
    QCOMPARE(theme.m_dwRGBWndPopoTitle[1], RGB(244, 247, 250));
}

void ThemeFilesTest::loadingAnimationPlays()
{
    CPictureEx picture;
    QVERIFY(picture.Load(kTheme + "loading.gif"));
    QVERIFY(picture.IsAnimatedGif());
    QCOMPARE(picture.GetFrameCount(), 12);
    QCOMPARE(picture.GetPictureSize(), QSize(32, 32));
    for (const auto& frame : picture.GetFrames())
        QCOMPARE(CPictureEx::FrameInterval(frame.delay), 80);
    picture.SetBkColor(RGB(230, 230, 230));
    QVERIFY(picture.Draw());
    // Held as a value of its own, so it keeps the first frame's pixels for the comparison after
    // the step.
    const QImage first = picture.GetCanvas();
    picture.AdvanceFrame();
    QVERIFY(picture.GetCanvas() != first);
    picture.Stop();
}

// The class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(ThemeFilesTest)
#include "ThemeFilesTest.moc"
