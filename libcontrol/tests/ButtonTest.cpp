// Skinned buttons: the state each look is drawn in, chosen from the right
// image, the hover notices and the captions; the bitmap button's bitmaps.
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include "ButtonSTEX.h"
#include "UIStyle.h"
#include "XButton.h"

namespace {

// Solid pictures whose colour tells which one a button drew.
const QRgb kNormal = qRgb(200, 0, 0), kPressed = qRgb(0, 200, 0), kHover = qRgb(0, 0, 200),
           kDisabled = qRgb(120, 120, 120), kDefaultNormal = qRgb(200, 200, 0),
           kDefaultOver = qRgb(0, 200, 200), kDefaultOff = qRgb(200, 0, 200);

// Returns the path it was given, so a call can stand directly in an argument list. The suffix of
// the path picks the file format, and a file already there is overwritten.
QString MakeImage(const QString& path, QRgb color, QSize size = QSize(40, 20))
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
    return path;
}

// Samples the middle column at row 2, not the true centre: pixel (20, 2) for a 40 x 20 button. The
// mask drops the alpha byte. The qRgb constants carry alpha 0xFF, so an exact comparison must mask
// them too.
QRgb CentreOf(QWidget& widget)
{
    const QImage shot = widget.grab().toImage();
    return shot.pixel(shot.width() / 2, 2) & 0xFFFFFF;
}

// JPEG skins come back within a few levels of the colour they were saved in.
bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 && std::abs(qBlue(a) - qBlue(b)) < 8;
}

// With no button held this delivers a real enter event. With one held it sends only a mouse move
// and returns, so the widget gets no enter event at all. Delivery is synchronous: the widget has
// reacted by the time the call returns.
void SendEnter(QWidget& widget, Qt::MouseButtons buttons = Qt::NoButton)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)));
    if (buttons != Qt::NoButton) {
        // No button changes state in a move, so the button argument is NoButton and the held ones
        // go in the buttons mask.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                         buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        return;
    }
    QApplication::sendEvent(&widget, &enter);
}

void SendLeave(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// Counts the hover notices through the two virtual hooks, so a test can tell one notice from a
// repeated one.
class CountingButton : public CxButton {
public:
    int enters = 0, leaves = 0;

protected:
    void OnMouseEnter() override { ++enters; }
    void OnMouseLeave() override { ++leaves; }
};

}  // namespace

class ButtonTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachStateDrawsItsImage_data();
    void eachStateDrawsItsImage();
    void twoImagesStandInForHoverAndDisabled();
    void withoutPressedImageTheStyleDefaultsAreUsed();
    void hoverIsNotifiedOnceAndIgnoresDrags();
    void textButtonDrawsItsWindowText();
    void bitmapButtonPicksItsBitmap();
    void bitmapButtonCaptionAndTransparency();

private:
    // Shared by the whole run and deleted with the test object. Pictures saved by one test are
    // loaded again by later ones.
    QTemporaryDir data_;
};

// Runs once before the other slots. The style pictures are 60 x 24 while MakeImage defaults to 40
// x 20, so the size of a button alone tells which set it took.
void ButtonTest::initTestCase()
{
    const QString style = data_.filePath("Theme/Default/");
    MakeImage(style + "btn_bk.jpg", kDefaultNormal, QSize(60, 24));
    MakeImage(style + "btn_bk_over.jpg", kDefaultOver, QSize(60, 24));
    MakeImage(style + "btn_bk_unenable.jpg", kDefaultOff, QSize(60, 24));
    InitUIStyle(data_.path().toStdString() + "/");
}

void ButtonTest::eachStateDrawsItsImage_data()
{
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("state");
    QTest::addColumn<uint>("color");
    QTest::newRow("normal") << false << false << true << false << 0 << uint(kNormal);
    QTest::newRow("hover") << true << false << true << false << 1 << uint(kHover);
    QTest::newRow("pressed") << true << true << true << false << 2 << uint(kPressed);
    QTest::newRow("disabled") << false << false << false << false << 3 << uint(kDisabled);
    QTest::newRow("checked") << false << false << true << true << 2 << uint(kPressed);
    // The mouse outranks the check mark: a checked button under it draws the hover image, and only
    // holding it down, as in the next row, brings back the pressed one.
    QTest::newRow("checked under the mouse") << true << false << true << true << 1 << uint(kHover);
    QTest::newRow("checked and pressed") << true << true << true << true << 2 << uint(kPressed);
}

// Runs once for each data row with a fresh button, so no hover or check state carries over. Both
// the reported state number and the drawn pixel are compared, which catches a right state drawn
// with the wrong image.
void ButtonTest::eachStateDrawsItsImage()
{
    QFETCH(bool, hover);
    QFETCH(bool, down);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    QFETCH(int, state);
    QFETCH(uint, color);
    CxButton button;
    button.SetImages(MakeImage(data_.filePath("n.png"), kNormal), MakeImage(data_.filePath("p.png"), kPressed),
                     MakeImage(data_.filePath("h.png"), kHover), MakeImage(data_.filePath("d.png"), kDisabled));
    QCOMPARE(button.size(), QSize(40, 20));
    button.setEnabled(enabled);
    button.SetCheck(checked);
    if (hover)
        SendEnter(button);
    button.setDown(down);
    QCOMPARE(int(button.GetDrawState()), state);
    QCOMPARE(CentreOf(button), QRgb(color) & 0xFFFFFF);
}

void ButtonTest::twoImagesStandInForHoverAndDisabled()
{
    CxButton button;
    button.SetImages(data_.filePath("n.png"), data_.filePath("p.png"));
    SendEnter(button);
    QCOMPARE(CentreOf(button), kPressed & 0xFFFFFF);
    SendLeave(button);
    button.setEnabled(false);
    QCOMPARE(CentreOf(button), kNormal & 0xFFFFFF);
}

void ButtonTest::withoutPressedImageTheStyleDefaultsAreUsed()
{
    CxButton button;
    button.SetImages(data_.filePath("n.png"));
    // The style set replaces even the normal image that was given: the button is 60 x 24, not the
    // 40 x 20 of n.png.
    QCOMPARE(button.size(), QSize(60, 24));
    QVERIFY(Near(CentreOf(button), kDefaultNormal));
    button.setDown(true);
    QVERIFY(Near(CentreOf(button), kDefaultOver));
    button.setDown(false);
    button.setEnabled(false);
    QVERIFY(Near(CentreOf(button), kDefaultOff));

    // Without a loadable normal image the button stays 0 x 0; the size of the pressed image is not
    // used instead.
    CxButton missing;
    missing.SetImages(data_.filePath("none.png"), data_.filePath("p.png"));
    QCOMPARE(missing.size(), QSize(0, 0));
}

// Two enters, a plain move inside and two leaves must add up to one notice of each kind, because
// only a change of the hover state counts.
void ButtonTest::hoverIsNotifiedOnceAndIgnoresDrags()
{
    CountingButton button;
    button.SetImages(data_.filePath("n.png"), data_.filePath("p.png"));
    SendEnter(button);
    SendEnter(button);
    QMouseEvent inside(QEvent::MouseMove, QPointF(3, 3), button.mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &inside);
    SendLeave(button);
    SendLeave(button);
    QCOMPARE(button.enters, 1);
    QCOMPARE(button.leaves, 1);
    QVERIFY(!button.IsHovered());

    // The leave above has ended the hover, so a drag wrongly taken for an enter would raise the
    // count to 2.
    SendEnter(button, Qt::LeftButton);      // moving in with the button held
    QCOMPARE(button.enters, 1);
    QVERIFY(!button.IsHovered());
}

void ButtonTest::textButtonDrawsItsWindowText()
{
    CxTextButton button;
    // Both images are plain white, so a dark pixel in a grab can only come from the caption.
    button.SetImages(MakeImage(data_.filePath("white.png"), qRgb(255, 255, 255), QSize(80, 24)),
                     data_.filePath("white.png"));
    const QImage blank = button.grab().toImage();
    button.setText(QStringLiteral("OK"));
    const QImage withText = button.grab().toImage();
    QVERIFY(blank != withText);
    button.SetText(QStringLiteral("Cancel"));
    QCOMPARE(button.GetText(), QStringLiteral("Cancel"));
    QVERIFY(button.grab().toImage() != withText);
    // Text is drawn in black in both states.
    int dark = 0;
    // Scans the middle row, which the text crosses. White has a grey value of 255 and black 0, so
    // below 100 means ink even with softened edges.
    const QImage shot = button.grab().toImage();
    for (int x = 0; x < shot.width(); ++x)
        dark += qGray(shot.pixel(x, shot.height() / 2)) < 100;
    QVERIFY(dark > 0);
}

// The files go in as hover, normal, pressed, disabled. Each has its own colour and size, so both
// the choice and the placing of a bitmap can be checked.
void ButtonTest::bitmapButtonPicksItsBitmap()
{
    CButtonSTEX button;
    button.resize(60, 30);
    QCOMPARE(button.GetBitmapIndex(), -1);
    QCOMPARE(button.SetBitmapFiles(MakeImage(data_.filePath("bh.bmp"), kHover, QSize(30, 12)),
                                   MakeImage(data_.filePath("bn.bmp"), kNormal, QSize(20, 10)),
                                   MakeImage(data_.filePath("bp.bmp"), kPressed, QSize(24, 14)), QString()),
             int(CButtonSTEX::kOk));
    QCOMPARE(button.GetBitmapIndex(), int(CButtonSTEX::kNormalBitmap));
    SendEnter(button);
    QCOMPARE(button.GetBitmapIndex(), int(CButtonSTEX::kHoverBitmap));
    button.setDown(true);
    QCOMPARE(button.GetBitmapIndex(), int(CButtonSTEX::kPressedBitmap));
    button.setDown(false);
    SendLeave(button);
    // Selection alone, with the mouse gone and the button up, shows the pressed bitmap.
    button.SetSelected(true);
    QCOMPARE(button.GetBitmapIndex(), int(CButtonSTEX::kPressedBitmap));
    // Each bitmap keeps its own size: the pressed one is 24 wide, centred.
    const QImage shot = button.grab().toImage();
    // In the 60 wide button the 24 wide bitmap starts at (60 - 24) / 2 = 18. Column 18 is
    // therefore its first and column 17 still background.
    QCOMPARE(shot.pixel(30, 15) & 0xFFFFFF, kPressed & 0xFFFFFF);
    QCOMPARE(shot.pixel(18, 15) & 0xFFFFFF, kPressed & 0xFFFFFF);
    QVERIFY((shot.pixel(17, 15) & 0xFFFFFF) != (kPressed & 0xFFFFFF));
    button.SetSelected(false);
    button.setEnabled(false);
    // No disabled file was given, so a grey copy is drawn; equal red, green and blue prove it.
    QVERIFY(button.DrawsGreyCopy());
    const QRgb grey = button.grab().toImage().pixel(30, 15);
    QCOMPARE(qRed(grey), qGreen(grey));
    QCOMPARE(qGreen(grey), qBlue(grey));

    // Without a pressed bitmap a selected button falls back to the hover one.
    CButtonSTEX noPressed;
    noPressed.SetBitmapFiles(data_.filePath("bh.bmp"), data_.filePath("bn.bmp"), QString(), QString());
    noPressed.SetSelected(true);
    QCOMPARE(noPressed.GetBitmapIndex(), int(CButtonSTEX::kHoverBitmap));
    // A first file that cannot be found still returns kOk, but the earlier bitmaps are gone and
    // the index is back to -1.
    QCOMPARE(noPressed.SetBitmapFiles(data_.filePath("none.bmp"), QString(), QString(), QString()),
             int(CButtonSTEX::kOk));
    QCOMPARE(noPressed.GetBitmapIndex(), -1);

    // A missing pressed or disabled file drops only that bitmap.
    CButtonSTEX partly;
    QCOMPARE(partly.SetBitmapFiles(data_.filePath("bh.bmp"), data_.filePath("bn.bmp"), data_.filePath("none.bmp"),
                                   data_.filePath("gone.bmp")),
             int(CButtonSTEX::kOk));
    QCOMPARE(partly.GetBitmapIndex(), int(CButtonSTEX::kNormalBitmap));
    partly.SetSelected(true);
    QCOMPARE(partly.GetBitmapIndex(), int(CButtonSTEX::kHoverBitmap));   // no pressed bitmap
    partly.SetSelected(false);
    partly.setEnabled(false);
    QVERIFY(partly.DrawsGreyCopy());

    // A non-flat button never enters its hover look.
    CButtonSTEX raised;
    raised.SetFlat(false);
    raised.SetBitmapFiles(data_.filePath("bh.bmp"), data_.filePath("bn.bmp"), QString(), QString());
    SendEnter(raised);
    QVERIFY(!raised.IsMouseOver());
    QCOMPARE(raised.GetBitmapIndex(), int(CButtonSTEX::kNormalBitmap));
}

void ButtonTest::bitmapButtonCaptionAndTransparency()
{
    CButtonSTEX button;
    button.resize(40, 20);
    button.setText(QStringLiteral("0-2"));
    // With an empty text argument the caption is taken from the button's own text, which is then
    // cleared.
    button.SetButtonText(QString(), false, false, 0, 0, 0, 0, 0, 0);
    QCOMPARE(button.GetCaption(), QStringLiteral("0-2"));
    QVERIFY(button.text().isEmpty());
    QCOMPARE(button.GetCaptionRect().topLeft(), QPoint(0, 0));

    // Black pixels of a bitmap let the button's background through.
    QImage bitmap(40, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    // Draws a line in row 10 from column 10 to 29. The bitmap is as large as the button, so its
    // pixels map one to one: (20, 10) is on the line and (2, 2) on black.
    for (int x = 10; x < 30; ++x)
        bitmap.setPixel(x, 10, kHover);
    bitmap.save(data_.filePath("masked.bmp"));
    CButtonSTEX masked;
    masked.resize(40, 20);
    // A colour close to black but not equal to it: a bitmap drawn without its mask would give 0,
    // 0, 0 at (2, 2).
    masked.SetColor(CButtonSTEX::kBackNormal, RGB(1, 2, 3));
    masked.SetBitmapFiles(data_.filePath("masked.bmp"), QString(), QString(), QString());
    const QImage shot = masked.grab().toImage();
    QCOMPARE(shot.pixel(2, 2) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
    QCOMPARE(shot.pixel(20, 10) & 0xFFFFFF, kHover & 0xFFFFFF);
}

// Supplies main with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ButtonTest)
#include "ButtonTest.moc"
