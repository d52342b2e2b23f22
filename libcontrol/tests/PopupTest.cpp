// The popup dialog base: bars and close button at their places, the inner
// area, the caption clipped before the close button, closing and dragging.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include "PopupDialog.h"
#include "UIStyle.h"

namespace {

// The frame colour that initTestCase writes as m_dwRGBDlgPopupBase=10,20,30; change the two
// together or the frame checks fail.
const QRgb kFrame = qRgb(10, 20, 30);

void MakeImage(const QString& path, QRgb color, QSize size)
{
    // QImage::save does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.save(path);
}

// Counts the two set-up hooks and keeps the last client size, so a test can see when the base
// class called them and with what.
class DrawingPopup : public CDlgPopupBase {
public:
    using CDlgPopupBase::CDlgPopupBase;
    int creates = 0, inits = 0;
    QSize lastClientSize;

protected:
    int OnCreateClient() override { ++creates; return 0; }
    bool OnInitDialog() override { ++inits; return true; }
    // The square covers pixels 100 to 103 in both directions; the drawing test samples (101, 101)
    // inside it.
    void OnDrawClient(QPainter& dc) override { dc.fillRect(QRect(100, 100, 4, 4), QColor(1, 2, 3)); }
    void OnSizeClient(int, int width, int height) override { lastClientSize = QSize(width, height); }
};

// A child that takes the press but leaves the moves to its parent.
class PressTaker : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // An ignored mouse event is passed by QApplication to the parent widget, with its position
    // mapped to that parent.
    void mouseMoveEvent(QMouseEvent* event) override { event->ignore(); }
};

// Sends one mouse event synchronously, so its effect can be checked on the next line. The global
// position is worked out from where the target is now, which matters once a drag has moved the
// dialog. A move carries NoButton as its own button, because no button changes; the held ones go
// in buttons.
void Press(QWidget* target, QPoint local, QEvent::Type type, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

class PopupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void barsAndCloseButtonSitAtTheirPlaces();
    void frameInnerAreaAndClientDrawing();
    void longCaptionStopsBeforeTheCloseButton();
    void closeButtonCancels();
    void pressOnFreeAreaDragsTheDialog();

private:
    // Holds the theme files for the whole run and deletes them with the test object.
    QTemporaryDir data_;
};

// Qt Test runs this once before the other slots, so the theme is in place before the first popup
// is built.
void PopupTest::initTestCase()
{
    const QString style = data_.filePath("Theme/Default/");
    // The drawing test compares this grey exactly, so the image is one flat colour that has to
    // come through the JPEG file unchanged.
    MakeImage(style + "top_tag_btn_exit.jpg", qRgb(90, 90, 90), QSize(20, 20));
    MakeImage(style + "top_tag_btn_exit_over.jpg", qRgb(220, 40, 40), QSize(20, 20));
    QFile colors(style + "color_config.ini");
    QVERIFY(colors.open(QIODevice::WriteOnly));
    // Both title colours are equal, which makes the gradient flat and lets a caption pixel be
    // compared with one value.
    colors.write("[COLOR]\nm_dwRGBDlgPopupBase=10,20,30\nm_dwRGBWndPopoTitle[0]=200,200,200\n"
                 "m_dwRGBWndPopoTitle[1]=200,200,200\n");
    // Closing flushes the text to disk before InitUIStyle reads it.
    colors.close();
    InitUIStyle(data_.path().toStdString() + "/");
}

void PopupTest::barsAndCloseButtonSitAtTheirPlaces()
{
    DrawingPopup popup(136);
    popup.resize(400, 300);
    popup.show();
    QCOMPARE(popup.GetTemplateId(), 136);
    // In a 400 by 300 dialog the bars span columns 1 to 398, which leaves a one pixel frame on
    // either side.
    QCOMPARE(popup.GetCaptionBar()->geometry(), RectLTRB(1, 1, 399, 31));
    QCOMPARE(popup.GetBottomBar()->geometry(), RectLTRB(1, 289, 399, 299));
    CxButton* close = popup.GetCaptionBar()->GetCloseButton();
    QVERIFY(close);
    QCOMPARE(close->GetControlId(), CPopupTitleBar::kCloseButtonId);
    QCOMPARE(close->geometry(), QRect(373, 4, 20, 20));
    QVERIFY(!popup.GetBottomBar()->GetCloseButton());
    QCOMPARE(popup.lastClientSize, QSize(400, 300));
    // Rounded corners: the corner pixel is outside the dialog's mask.
    QVERIFY(!popup.mask().contains(QPoint(0, 0)));
    QVERIFY(popup.mask().contains(QPoint(200, 0)));
    QVERIFY(!popup.GetCaptionBar()->mask().contains(QPoint(0, 0)));
    QVERIFY(popup.GetCaptionBar()->mask().contains(QPoint(0, 29)));
    // The bottom bar's region reaches 6 pixels above it, so only its bottom corners round.
    QCOMPARE(popup.GetBottomBar()->mask(), MakeRoundRectRegion(0, -6, 399, 11, 6, 6));
    QVERIFY(popup.GetBottomBar()->mask().contains(QPoint(0, 0)));

    // A second show must not run the set-up hooks again, so both counts stay at 1.
    popup.hide();
    popup.show();
    QCOMPARE(popup.creates, 1);
    QCOMPARE(popup.inits, 1);
}

void PopupTest::frameInnerAreaAndClientDrawing()
{
    DrawingPopup popup;
    popup.resize(400, 300);
    // The dialog is not shown in this test, so its set-up is requested directly before the grab.
    popup.EnsureInitialized();
    const QImage shot = popup.grab().toImage();
    // pixel() also returns an alpha byte; the mask leaves just the colour to compare.
    QCOMPARE(shot.pixel(0, 150) & 0xFFFFFF, kFrame & 0xFFFFFF);      // the frame's left column
    QCOMPARE(shot.pixel(399, 150) & 0xFFFFFF, kFrame & 0xFFFFFF);
    QCOMPARE(shot.pixel(1, 150) & 0xFFFFFF, 0xFFFFFFu);              // the white inner area
    // The last white column and the last row above the bottom bar, which starts at 289.
    QCOMPARE(shot.pixel(398, 288) & 0xFFFFFF, 0xFFFFFFu);
    QCOMPARE(shot.pixel(101, 101) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
    QCOMPARE(shot.pixel(200, 10) & 0xFFFFFF, qRgb(200, 200, 200) & 0xFFFFFF);   // caption bar
    QCOMPARE(shot.pixel(375, 10) & 0xFFFFFF, qRgb(90, 90, 90) & 0xFFFFFF);      // close button
}

void PopupTest::longCaptionStopsBeforeTheCloseButton()
{
    DrawingPopup popup;
    popup.resize(300, 200);
    CPopupTitleBar* bar = popup.GetCaptionBar();
    const QImage empty = bar->grab().toImage();
    popup.setWindowTitle(QString(200, QChar('W')));
    const QImage titled = bar->grab().toImage();
    // Without this check the loop below would also pass if no caption were drawn at all.
    QVERIFY(empty != titled);
    for (int y = 0; y < titled.height(); ++y) {
        // A 398 pixel bar has its close button at 373, 25 pixels from the right edge. The loop
        // compares the 75 columns before that point, which the caption must leave untouched.
        for (int x = bar->width() - 100; x < bar->width() - 25; ++x)
            QCOMPARE(titled.pixel(x, y), empty.pixel(x, y));
    }
}

void PopupTest::closeButtonCancels()
{
    DrawingPopup popup;
    popup.resize(300, 200);
    popup.setResult(QDialog::Accepted);
    // open() returns at once, unlike exec(), so the test itself can click the button.
    popup.open();
    QVERIFY(popup.isVisible());
    popup.GetCaptionBar()->GetCloseButton()->click();
    QVERIFY(!popup.isVisible());
    QCOMPARE(popup.result(), int(QDialog::Rejected));
}

void PopupTest::pressOnFreeAreaDragsTheDialog()
{
    DrawingPopup popup;
    popup.resize(300, 200);
    popup.move(100, 100);
    popup.show();
    const QPoint start = popup.pos();
    Press(&popup, QPoint(150, 100), QEvent::MouseButtonPress, Qt::LeftButton);
    Press(&popup, QPoint(170, 110), QEvent::MouseMove, Qt::LeftButton);
    QCOMPARE(popup.pos(), start + QPoint(20, 10));
    Press(popup.GetCaptionBar(), QPoint(50, 10), QEvent::MouseButtonPress, Qt::LeftButton);
    Press(popup.GetCaptionBar(), QPoint(45, 15), QEvent::MouseMove, Qt::LeftButton);
    // The drags add up: (20, 10) from the first and (-5, 5) from the caption bar give (15, 15).
    QCOMPARE(popup.pos(), start + QPoint(15, 15));
    Press(popup.GetCaptionBar(), QPoint(45, 15), QEvent::MouseButtonRelease, Qt::NoButton);

    // A press taken by a child, then moves that the child passes up: the
    // dialog stays where it is (no jump by the distance from an old press).
    Press(&popup, QPoint(150, 100), QEvent::MouseButtonPress, Qt::LeftButton);
    Press(&popup, QPoint(150, 100), QEvent::MouseButtonRelease, Qt::NoButton);
    PressTaker* child = new PressTaker(&popup);
    child->setGeometry(20, 40, 100, 60);
    // A child added to a dialog that is already visible stays hidden until it is shown.
    child->show();
    const QPoint before = popup.pos();
    // This is (100, 90) in the dialog, and the next move is (105, 92). Measured from the old press
    // at (150, 100), that move would shift the dialog by (-45, -8).
    Press(child, QPoint(80, 50), QEvent::MouseButtonPress, Qt::LeftButton);
    Press(child, QPoint(85, 52), QEvent::MouseMove, Qt::LeftButton);
    Press(child, QPoint(95, 55), QEvent::MouseMove, Qt::LeftButton);
    QCOMPARE(popup.pos(), before);
}

// Supplies main() with a QApplication, which widgets need. The .moc include follows because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PopupTest)
#include "PopupTest.moc"
