// Texts from a recording, a card or a file name are shown as they stand,
// never as markup: a driver text "<img src=r.png>" beside a picture r.png in
// the current folder must not put that picture on the screen. On the
// offscreen platform, with the report page, the countdown message box and the
// search filter's tooltips.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include "DlgFileType.h"
#include "DlgGetPicture.h"
#include "DlgMsg.h"
#include "Language.h"
#include "PlaybackTestSupport.h"
#include "TramvueButton.h"

namespace {

const QColor kMarker(255, 0, 255);
const QString kMarkup = QStringLiteral("<img src=r.png>");

// Pixels of the marker colour, which only the picture r.png has.
int MarkerPixels(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == kMarker;
    return count;
}

// What a tooltip shows of its text: Qt takes text that looks like markup for
// rich text, as QToolTip does.
QString ShownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

}  // namespace

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        scratch_ = SetUpScratchSettings("plain");
        QVERIFY(!scratch_.empty());
        QVERIFY(pictureFolder_.isValid());
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(kMarker);
        QVERIFY(picture.save(pictureFolder_.filePath(QStringLiteral("r.png"))));
        QVERIFY(QDir::setCurrent(pictureFolder_.path()));
        // The check itself: a label left to guess shows the picture.
        QLabel guessing(kMarkup);
        guessing.resize(200, 60);
        QVERIFY(MarkerPixels(&guessing) > 0);
    }
    void cleanupTestCase()
    {
        CSetting::ReleaseInstance();
        CLanguage::ReleaseInstance();
        DeleteFolderTree(scratch_);
    }

    void reportPageShowsTheVehicleTextsAsTheyStand()
    {
        CDlgGetPicture page;
        page.SetDriverText(kMarkup);
        page.SetVehicleInfo(QString(), QString(), 0, kMarkup);
        page.show();
        QCoreApplication::processEvents();
        for (QLabel* label : {page.GetDriverLabel(), page.GetSpeedLabel()}) {
            QVERIFY2(label->text().contains(kMarkup), qPrintable(label->text()));
            label->resize(std::max(label->width(), 300), std::max(label->height(), 60));
            QCOMPARE(MarkerPixels(label), 0);
        }
        page.close();
    }

    void messageBoxShowsItsTextAsItStands()
    {
        CDlgMsg box;
        box.SetText(kMarkup);
        box.show();
        QCoreApplication::processEvents();
        QCOMPARE(MarkerPixels(&box), 0);
        box.close();
    }

    // Drive names come from the cards (a volume label is the card writer's
    // choice), alarm type names from the recordings.
    void filterPanelToolTipsShowNamesAsTheyStand()
    {
        QWidget parent;
        const QString drive = QStringLiteral("/media/fleet/") + kMarkup;
        auto* panel = new CDlgFileType(&parent, [drive] { return std::vector<QString>{drive}; });
        panel->SetAlarmTypes({{5, QStringLiteral("<b>Hot</b> brake")}});
        parent.resize(900, 300);
        parent.show();
        QCoreApplication::processEvents();
        QVERIFY(!panel->GetDriveButtons().empty());
        QCOMPARE(ShownToolTip(panel->GetDriveButtons().front()->toolTip()), drive);
        bool found = false;
        for (QWidget* button : panel->GetAlarmTypeButtons()) {
            if (button->toolTip().contains(QStringLiteral("Hot"))) {
                QCOMPARE(ShownToolTip(button->toolTip()), QStringLiteral("<b>Hot</b> brake"));
                found = true;
            }
        }
        QVERIFY(found);
    }

private:
    std::string scratch_;
    QTemporaryDir pictureFolder_;
};

QTEST_MAIN(PlainTextTest)
#include "PlainTextTest.moc"
