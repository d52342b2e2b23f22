// The program's skinned button and image wrapper, window placement and the
// small drawing routines, on the offscreen platform.
#include <QEnterEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QFileDialog>
#include <QTimer>
#include "BrowseFolder.h"
#include "Language.h"
#include "TramvueButton.h"
#include "UITool.h"
#include "XImg.h"

namespace {

const QRgb kNormal = qRgb(10, 60, 10), kActive = qRgb(10, 10, 160);

// Saves a 30 x 30 picture of one colour. The extension in the name chooses the file format, and
// the file lasts as long as dir.
QString MakeImage(const QTemporaryDir& dir, const char* name, QRgb color)
{
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path);
    return path;
}

// The pixels of a new QImage are undefined, so it is filled before tests look for untouched white.
QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name, which then runs once per row and reads its values with QFETCH.
class ToolkitWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void buttonStatesPickNormalOrActive_data();
    void buttonStatesPickNormalOrActive();
    void buttonCaptionPlacement();
    void imageWrapperLoadsOnlyPictures();
    void fitToAspect_data();
    void fitToAspect();
    void framesCornersAndRegions();
    void browseFolderStartsEmpty();
};

void ToolkitWidgetTest::buttonStatesPickNormalOrActive_data()
{
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << false << false << true << false << 0;
    QTest::newRow("hover") << true << false << true << false << 1;
    QTest::newRow("pressed") << false << true << true << false << 1;
    QTest::newRow("disabled") << false << false << false << false << 3;
    QTest::newRow("checked") << false << false << true << true << 1;
    // Checked takes priority over disabled: the result is 1, not 3.
    QTest::newRow("disabled but checked") << false << false << false << true << 1;
}

void ToolkitWidgetTest::buttonStatesPickNormalOrActive()
{
    QFETCH(bool, hover);
    QFETCH(bool, down);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    QFETCH(int, state);
    QTemporaryDir dir;
    CxTramvueButton button;
    button.resize(40, 24);
    button.SetImages(MakeImage(dir, "n.png", kNormal), MakeImage(dir, "a.png", kActive));
    button.SetTextColors(RGB(255, 255, 255), RGB(255, 0, 0));
    button.setEnabled(enabled);
    button.SetCheck(checked);
    button.setDown(down);
    if (hover) {
        // The enter event is sent directly, so hovering does not depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&button, &enter);
    }
    QCOMPARE(int(button.GetDrawState()), state);
    // The disabled state, 3, shares the normal picture and text colour; state 1 alone switches
    // both.
    const QRgb expected = state == 1 ? kActive : kNormal;
    // The mask removes the alpha byte, so that just the colours are compared.
    QCOMPARE(button.grab().toImage().pixel(1, 1) & 0xFFFFFF, expected & 0xFFFFFF);
    QCOMPARE(button.GetTextColor(CxTramvueButton::DrawState(state)), state == 1 ? RGB(255, 0, 0) : RGB(255, 255, 255));
}

void ToolkitWidgetTest::buttonCaptionPlacement()
{
    QTemporaryDir dir;
    CxTramvueButton centred, left;
    for (CxTramvueButton* b : {&centred, &left}) {
        b->resize(120, 30);
        // A white picture under black text lets the scan below tell the letters from the
        // background. Both states use the same file, so the state cannot affect the result.
        b->SetImages(MakeImage(dir, "w.png", qRgb(255, 255, 255)), dir.filePath("w.png"));
        b->SetTextColors(0, 0);
        b->SetText(QStringLiteral("Query"));
    }
    left.SetTextX(10);
    left.SetTextY(-5);
    // Returns the first and last columns with a pixel darker than mid-grey. Columns are visited
    // from left to right, so the latest hit is the rightmost one; without any ink both stay -1.
    const auto inkColumns = [](const QImage& shot) {
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (qGray(shot.pixel(x, y)) < 128) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    const auto [cFirst, cLast] = inkColumns(centred.grab().toImage());
    const auto [lFirst, lLast] = inkColumns(left.grab().toImage());
    // The middle of the 120-pixel button is 60, and 3 pixels are allowed for the blank space
    // around glyphs. The test for more than 20 also rules out text placed at the left and the -1
    // of an empty scan.
    QVERIFY(cFirst > 20 && std::abs((cFirst + cLast) / 2 - 60) <= 3);
    // The text starts at x = 10, but a letter's own left blank can move its first dark column a
    // little to the right.
    QVERIFY(lFirst >= 10 && lFirst <= 13);
    QCOMPARE(left.GetText(), QStringLiteral("Query"));
    left.SetTextFont(20, 700);
    QCOMPARE(left.GetTextFont().pixelSize(), 20);
    QCOMPARE(left.GetTextFont().weight(), QFont::Bold);
}

void ToolkitWidgetTest::imageWrapperLoadsOnlyPictures()
{
    QTemporaryDir dir;
    CxImg image;
    QVERIFY(!image.Load(QString()));
    QVERIFY(!image.Load(dir.path()));                    // a folder
    QVERIFY(!image.Load(dir.filePath("missing.jpg")));
    QFile text(dir.filePath("notes.jpg"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // The .jpg name does not help: the contents must decode as a picture.
    QVERIFY(!image.Load(dir.filePath("notes.jpg")));
    QVERIFY(!image.IsValid());
    QImage canvas = Blank(40, 40);
    QPainter p(&canvas);
    QCOMPARE(image.Draw(&p, 0, 0), 0);

    // BMP stores the colour without loss, so the exact comparison below is possible.
    QVERIFY(image.Load(MakeImage(dir, "a.bmp", kActive)));
    QCOMPARE(image.GetWidth(), 30);
    QVERIFY(image.GetType() != 0);
    // The clip covers x 0 to 4. Column 4 is painted, while column 6 stays white although it lies
    // inside the 20-pixel target.
    const QRect clip(0, 0, 5, 40);
    QCOMPARE(image.DrawToRect(&p, QRect(0, 0, 20, 20), &clip), 1);
    p.end();
    QCOMPARE(canvas.pixel(4, 10) & 0xFFFFFF, kActive & 0xFFFFFF);
    QCOMPARE(canvas.pixel(6, 10) & 0xFFFFFF, 0xFFFFFFu);
    image.Free();
    QVERIFY(!image.IsValid());
    QCOMPARE(image.GetWidth(), 0);
}

void ToolkitWidgetTest::fitToAspect_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRect>("expected");
    // Mode 3 is limited by the height here: 900 * 4 / 3 = 1200 wide, with (1600 - 1200) / 2 = 200
    // left free on each side.
    QTest::newRow("4:3 in a wide box") << RectLTRB(0, 0, 1600, 900) << 3 << QRect(200, 0, 1200, 900);
    // Mode 2 is limited by the width: 800 * 9 / 16 = 450 high, with (800 - 450) / 2 = 175 above
    // and below.
    QTest::newRow("16:9 in a square") << RectLTRB(0, 0, 800, 800) << 2 << QRect(0, 175, 800, 450);
    QTest::newRow("mode 1 fills") << RectLTRB(10, 20, 110, 70) << 1 << QRect(10, 20, 100, 50);
    QTest::newRow("other modes fill") << RectLTRB(10, 20, 110, 70) << 7 << QRect(10, 20, 100, 50);
}

void ToolkitWidgetTest::fitToAspect()
{
    QFETCH(QRect, box);
    QFETCH(int, mode);
    QFETCH(QRect, expected);
    QWidget parent;
    QWidget pane(&parent);
    pane.setGeometry(1, 2, 3, 4);
    // The function takes exclusive right and bottom edges. QRect::right() and bottom() are one
    // less than that, so the edges are computed from the width and height.
    FitWindowToAspect(&pane, box.left(), box.top(), box.left() + box.width(), box.top() + box.height(), mode);
    QCOMPARE(pane.geometry(), expected);
    FitWindowToAspect(&pane, 10, 10, 10, 50, mode);      // an empty box changes nothing
    QCOMPARE(pane.geometry(), expected);
    // A null window must be accepted; the check is simply that the call returns.
    FitWindowToAspect(nullptr, 0, 0, 10, 10, mode);
}

void ToolkitWidgetTest::framesCornersAndRegions()
{
    QImage canvas = Blank(20, 20);
    QPainter p(&canvas);
    // The pen differs from the frame colour, so red pixels show that DrawFrameRect draws with its
    // argument and not with the painter's pen.
    p.setPen(QColor(1, 1, 1));
    DrawFrameRect(&p, 2, 2, 10, 8, RGB(255, 0, 0));
    // The first and last flags select the top-left and bottom-right corners. The top strip starts
    // at x = 12 and reaches 14 but not 15, as the pixels below show.
    FillCorners(&p, 12, 12, 20, 20, RGB(0, 0, 255), true, false, false, true);
    p.end();
    QCOMPARE(canvas.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
    QCOMPARE(canvas.pixel(9, 7) & 0xFFFFFF, 0xFF0000u);     // right and bottom edges are r - 1, b - 1
    QCOMPARE(canvas.pixel(10, 7) & 0xFFFFFF, 0xFFFFFFu);
    QCOMPARE(canvas.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);     // hollow
    QCOMPARE(canvas.pixel(14, 12) & 0xFFFFFF, 0x0000FFu);   // top-left strips
    QCOMPARE(canvas.pixel(12, 14) & 0xFFFFFF, 0x0000FFu);
    QCOMPARE(canvas.pixel(15, 12) & 0xFFFFFF, 0xFFFFFFu);
    QCOMPARE(canvas.pixel(19, 17) & 0xFFFFFF, 0x0000FFu);   // bottom-right strips
    QCOMPARE(canvas.pixel(19, 12) & 0xFFFFFF, 0xFFFFFFu);   // top-right not asked for

    QWidget window;
    window.resize(100, 60);
    SetWindowRoundRegion(&window, 8, 8);
    // Rounding cuts the corner point out of the mask but leaves the middle of the top edge in it.
    QVERIFY(!window.mask().contains(QPoint(0, 0)));
    QVERIFY(window.mask().contains(QPoint(50, 0)));
    QVERIFY(window.mask().contains(QPoint(50, 30)));
    SetWindowRoundRegion(nullptr, 8, 8);

    QImage text = Blank(10, 10);
    QPainter t(&text);
    t.setFont(CreateUIFont(12, 400));
    // The value -7 is a marker: measuring an empty string returns 0 and must leave the height as
    // it was.
    int height = -7;
    QCOMPARE(GetStringWidth(&t, QString(), &height), 0);
    QCOMPARE(height, -7);
    QVERIFY(GetStringWidth(&t, QStringLiteral("I/O_1"), &height) > 0);
    QVERIFY(height > 0);
    // The same painter is measured at two sizes, so the result must follow the size argument and
    // not the painter's font. The null shows that the height output is optional.
    QVERIFY(GetTextWidthForSize(&t, 24, QStringLiteral("abc"), 3, nullptr) >
            GetTextWidthForSize(&t, 12, QStringLiteral("abc"), 3, nullptr));
}

void ToolkitWidgetTest::browseFolderStartsEmpty()
{
    QTemporaryDir dir;
    QFile language(dir.filePath("zh.ini"));
    QVERIFY(language.open(QIODevice::WriteOnly));
    language.write("[STRING]\n10101=\xE9\x80\x89\xE6\x8B\xA9\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9\n");
    language.close();
    // The language object is shared, so it is loaded before the dialog asks for its title and
    // released at the end of the test.
    CLanguage::GetInstance()->Load(dir.filePath("zh.ini").toStdString());

    CBrowseFolder picker;
    QVERIFY(picker.GetFolder().isEmpty());
    QVERIFY(picker.GetInitialFolder().isEmpty());
    // The dialog opens at the initial folder with the language's title; cancel it.
    QString title, shownFolder;
    // Browse blocks until the dialog closes, so the callback is queued beforehand. It runs in the
    // dialog's own event loop, where the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(picker.Browse(dir.path(), nullptr), QString());
    QCOMPARE(title, QString::fromUtf8("\xE9\x80\x89\xE6\x8B\xA9\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9"));
    QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
    // Cancelling gives an empty result and sets no folder, but the initial folder passed to Browse
    // is remembered.
    QVERIFY(picker.GetFolder().isEmpty());
    QCOMPARE(picker.GetInitialFolder(), dir.path());

    // A chosen folder comes back ending with '/'.
    QVERIFY(QDir(dir.path()).mkdir("card"));
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->selectFile(dir.filePath("card"));
            // QFileDialog's accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    QCOMPARE(picker.Browse(QString(), nullptr), dir.filePath("card") + '/');
    QCOMPARE(picker.GetFolder(), dir.filePath("card") + '/');
    // An empty initial folder keeps the one from the call before.
    QCOMPARE(picker.GetInitialFolder(), dir.path());
    CLanguage::ReleaseInstance();
}

// The macro supplies main with a QApplication, which widgets need. The class with Q_OBJECT is
// declared in a .cpp file, so its generated meta-object code has to be included after it.
QTEST_MAIN(ToolkitWidgetTest)
#include "ToolkitWidgetTest.moc"
