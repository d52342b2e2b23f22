// The report page, its notes dialog and the print job on the offscreen
// platform: the picture grid on the screen and on paper, the notes' lines,
// closing and the temporary pictures, the map drawn by the map component from
// synthetic cached tiles, and a printed PDF read back with poppler's tools.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <functional>
#include <numeric>
#include <memory>
#include "DlgGetPicture.h"
#include "DlgMsgTip.h"
#include "DlgPrintNotes.h"
#include "FileSizeLimit.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "LinkPlanter.h"
#include "MapMath.h"
#include "PlaybackTestSupport.h"
#include "PrintWnd.h"
#include "TileStore.h"
#include "UITool.h"
#include "WndImg.h"

namespace {

// The settings' default map centre and the colour of the synthetic tiles around it.
constexpr double kCentreLon = 113.93428055555556;
constexpr double kCentreLat = 22.553338888888891;
constexpr int kZoom = 16;
const QColor kTileColour(40, 150, 70);
const QColor kMissingTileColour(200, 200, 200);

// Picture i is colours[i] above and a darker half of it below, so a picture
// drawn upside down or into the wrong cell shows.
const QColor kPictureColours[] = {
    {230, 30, 30}, {30, 60, 230}, {240, 200, 20}, {200, 40, 220}, {20, 200, 220},
    {250, 130, 20}, {130, 250, 20}, {120, 80, 40}, {250, 120, 160}, {90, 90, 250},
};
QColor LowerHalf(const QColor& c) { return QColor(c.red() / 2, c.green() / 2, c.blue() / 2); }

bool Near(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Share of the pixels of the area that lie near the colour.
double Share(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40)
{
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return 0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += Near(image.pixel(x, y), colour, tolerance);
    return double(count) / (inside.width() * inside.height());
}

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

QString WritePicture(const QString& path, int index)
{
    QImage picture(352, 240, QImage::Format_RGB32);
    picture.fill(kPictureColours[index % 10]);
    QPainter painter(&picture);
    painter.fillRect(0, 120, 352, 120, LowerHalf(kPictureColours[index % 10]));
    painter.end();
    return picture.save(path, "BMP") ? path : QString();
}

// Notes whether a notes dialog was ever blocked by a modal window.
class BlockWatcher : public QObject {
public:
    bool notesBlocked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked && qobject_cast<CDlgPrintNotes*>(watched))
            notesBlocked = true;
        return false;
    }
};

// Runs check on the modal window that shows up while action runs, then closes it.
void WhileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& check)
{
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            check(modal);
            modal->close();
        }
    });
    poll.start();
    action();
}

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void gridFollowsPictureCount();
    void pageShowsPicturesInGridBesideNotes();
    void clickedPictureGoesToNotes();
    void vehicleShownOnlyWithPosition();
    void notesLinesAsTheEditShowsThem();
    void closingEndsBothAndRemovesTemporaryPictures();
    void entryRunsThePageModally();
    void driverIsLabelledAsTheDriverInBothLanguages();
    void printsTwoPagesWithPicturesNotesAndMap();
    void everyNoteLineIsPrintedOnFurtherPages();
    void printFailureIsShown();
    void pdfIsWrittenOnlyWholeAtTheChosenName();
    void linksPlantedWhilePrintingNeverCarryThePdf();

private:
    std::vector<QString> MakePictures(int count, const QString& prefix);
    // A page shown the way the video area shows it, without its modal loop.
    std::unique_ptr<CDlgGetPicture> ShowPage(const std::vector<QString>& pictures, bool position = true);
    QString RunPdfTool(const std::vector<std::string>& args);
    // Prints the page to a PDF file on A4 paper; false with the failure shown.
    bool PrintToPdf(CDlgGetPicture& page, const QString& pdf);

    std::string scratch_;
    QString pictures_;
    QString output_;
};

void ReportTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("report");
    QVERIFY(!scratch_.empty());
    QVERIFY(CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english") == 1 ||
            CLanguage::GetInstance()->GetCurrentFile().find("english") != std::string::npos);
    pictures_ = QString::fromStdString(scratch_) + "pictures/";
    QVERIFY(QDir().mkpath(pictures_));
    output_ = QStringLiteral(TRAMVUE_TEST_OUTPUT_DIR) + '/';
    QVERIFY(QDir().mkpath(output_));

    CGMap::Initialize();
    const QString tiles = cartenza::TileStore::Instance().CacheFolder();
    QVERIFY(tiles.startsWith(QString::fromStdString(scratch_)));
    const cartenza::WorldPoint centre = cartenza::LonLatToWorld(kCentreLon, kCentreLat, kZoom);
    const int midX = int(centre.x) / cartenza::kTileSize, midY = int(centre.y) / cartenza::kTileSize;
    QImage tile(cartenza::kTileSize, cartenza::kTileSize, QImage::Format_RGB32);
    tile.fill(kTileColour);
    for (int dx = -5; dx <= 5; ++dx) {
        const QString folder = tiles + QStringLiteral("%1/%2/").arg(kZoom).arg(midX + dx);
        QVERIFY(QDir().mkpath(folder));
        for (int dy = -4; dy <= 4; ++dy)
            QVERIFY(tile.save(folder + QStringLiteral("%1.png").arg(midY + dy)));
    }
}

void ReportTest::cleanupTestCase()
{
    CGMap::UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

std::vector<QString> ReportTest::MakePictures(int count, const QString& prefix)
{
    std::vector<QString> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(WritePicture(pictures_ + QStringLiteral("%1-%2.bmp").arg(prefix).arg(i), i));
    return paths;
}

std::unique_ptr<CDlgGetPicture> ReportTest::ShowPage(const std::vector<QString>& pictures, bool position)
{
    auto page = std::make_unique<CDlgGetPicture>();
    page->SetPictures(pictures);
    page->SetDriverText(QStringLiteral("Zhang Wei"));
    if (position)
        page->SetVehicleInfo(QString::number(kCentreLon, 'f', 7), QString::number(kCentreLat, 'f', 7), 2,
                             QStringLiteral("62 km/h"));
    page->show();
    QCoreApplication::processEvents();
    return page;
}

QString ReportTest::RunPdfTool(const std::vector<std::string>& args)
{
    const ProgramResult result = RunProgram(args);
    return result.status == 0 ? QString::fromStdString(result.out) : QString();
}

void ReportTest::gridFollowsPictureCount()
{
    struct Case {
        int pictures, rows, columns;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2},
                          {5, 2, 3}, {6, 2, 3}, {7, 3, 3}, {9, 3, 3}, {12, 3, 3}};
    for (const Case& c : cases) {
        const ReportGrid grid = GetReportGrid(c.pictures);
        QVERIFY2(grid.rows == c.rows && grid.columns == c.columns, qPrintable(QString::number(c.pictures)));
    }
    // One picture spans the width at the pictures' 352 x 240 shape.
    QCOMPARE(GetReportGridHeight(380, GetReportGrid(1)), 259);
    // 3 x 3 over 380 x 258 at (10, 58): cells of 126 x 86 with the gap after the first.
    const std::vector<QRect> cells = ArrangeReportCells(RectLTRB(10, 58, 390, 316), {3, 3}, 2);
    QCOMPARE(int(cells.size()), 9);
    QCOMPARE(cells[0], RectLTRB(10, 58, 134, 142));
    QCOMPARE(cells[1], RectLTRB(138, 58, 262, 142));
    QCOMPARE(cells[2], RectLTRB(264, 58, 390, 142));
    QCOMPARE(cells[4], RectLTRB(138, 146, 262, 230));
    QCOMPARE(cells[8], RectLTRB(264, 232, 390, 316));
    QVERIFY(ArrangeReportCells(RectLTRB(0, 0, 2, 100), {1, 3}, 2).empty());
}

void ReportTest::pageShowsPicturesInGridBesideNotes()
{
    struct Case {
        int pictures, shownTiles;
    };
    // Three pictures take a 2 x 2 grid with a black fourth tile; more than nine show the first nine.
    for (const Case c : {Case{1, 1}, Case{3, 4}, Case{7, 9}, Case{11, 9}}) {
        const std::vector<QString> pictures = MakePictures(c.pictures, QStringLiteral("grid%1").arg(c.pictures));
        auto page = ShowPage(pictures);
        const QString name = QString::number(c.pictures);
        for (int i = 0; i < CDlgGetPicture::kTileCount; ++i) {
            CWndImg* tile = page->GetTile(i);
            QVERIFY2(tile->isVisible() == (i < c.shownTiles), qPrintable(name));
            QVERIFY2(tile->HasImage() == (i < std::min(c.pictures, 9)), qPrintable(name));
        }
        const ReportGrid grid = GetReportGrid(c.pictures);
        const QRect first = page->GetTile(0)->geometry();
        QCOMPARE(first.left(), 10);
        QCOMPARE(first.top(), 30 + page->GetDriverLabel()->height() + 10);
        const QRect last = page->GetTile(grid.rows * grid.columns - 1)->geometry();
        QCOMPARE(last.left() + last.width(), page->width() - 10);
        QVERIFY2(std::abs(first.height() - int((page->width() - 20.0) / grid.columns * 240 / 352) + 2) <= 2,
                 qPrintable(name));
        // The map area lies below the grid and above the button.
        const QRect map = page->GetMapArea()->geometry();
        QCOMPARE(map.top(), last.top() + last.height() + 10);
        QCOMPARE(map.top() + map.height(), page->GetCentreButton()->geometry().top() - 30);

        // The desktop is narrower than two pages: each window takes half of it, side by side.
        CDlgPrintNotes* notes = page->GetNotesDialog();
        QVERIFY(notes && notes->isVisible() && notes->IsPlaced() && page->IsPlaced());
        const QRect desktop = page->screen()->geometry();
        QCOMPARE(page->width(), desktop.width() / 2);
        QCOMPARE(notes->geometry(), QRect(page->x() + page->width(), page->y(), page->width(), page->height()));
        QCOMPARE(notes->GetPicturePath(), pictures[0]);
        // Placed windows no longer change size.
        const QSize size = page->size();
        page->resize(size + QSize(50, 50));
        QCOMPARE(page->size(), size);
        page->close();
    }
}

void ReportTest::clickedPictureGoesToNotes()
{
    const std::vector<QString> pictures = MakePictures(5, QStringLiteral("click"));
    auto page = ShowPage(pictures);
    CDlgPrintNotes* notes = page->GetNotesDialog();
    QTest::mouseClick(page->GetTile(4), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(notes->GetPicturePath(), pictures[4]);
    // The black sixth tile has no picture: nothing changes.
    QVERIFY(page->GetTile(5)->isVisible());
    QTest::mouseClick(page->GetTile(5), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(notes->GetPicturePath(), pictures[4]);
    QTest::mouseDClick(page->GetTile(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(notes->GetPicturePath(), pictures[1]);
    page->close();
}

void ReportTest::vehicleShownOnlyWithPosition()
{
    const std::vector<QString> pictures = MakePictures(1, QStringLiteral("vehicle"));
    {
        auto page = ShowPage(pictures, false);
        QVERIFY(page->GetMap().IsMapCreated());
        QTest::mouseClick(page->GetCentreButton(), Qt::LeftButton);
        QCOMPARE(page->GetMap().GetVehicleId(), -1);
        page->close();
    }
    // The first page of the process shows the vehicle on ticks 1 and 3, later pages on their first tick only.
    auto first = ShowPage(pictures);
    QVERIFY(first->GetVehicleTimer().isActive());
    QCOMPARE(first->GetVehicleTimer().interval(), 2500);
    const bool expectedActive[] = {true, true, false};
    for (bool active : expectedActive) {
        QVERIFY(QMetaObject::invokeMethod(&first->GetVehicleTimer(), "timeout"));
        QCOMPARE(first->GetMap().GetVehicleId(), 0);
        QCOMPARE(first->GetVehicleTimer().isActive(), active);
    }
    first->close();
    auto later = ShowPage(pictures);
    QVERIFY(QMetaObject::invokeMethod(&later->GetVehicleTimer(), "timeout"));
    QCOMPARE(later->GetMap().GetVehicleId(), 0);
    QVERIFY(!later->GetVehicleTimer().isActive());
    later->close();
}

void ReportTest::notesLinesAsTheEditShowsThem()
{
    auto page = ShowPage(MakePictures(1, QStringLiteral("notes")));
    CDlgPrintNotes* notes = page->GetNotesDialog();
    QPlainTextEdit* edit = notes->GetNotesEdit();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("first"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("third"));
    QCOMPARE(edit->blockCount(), 3);
    QVERIFY(notes->isVisible());   // Enter in the notes never reaches the dialog

    notes->CollectNotes();
    QCOMPARE(notes->GetLines(), (std::vector<QString>{"first", "", "third"}));

    // Unwrapped, a long line gives its first 259 characters and the next line only its own.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setPlainText(QString(300, 'x') + "\nshort");
    notes->CollectNotes();
    QCOMPARE(notes->GetLines(), (std::vector<QString>{QString(259, 'x'), "short"}));

    // Wrapped by the edit, one typed line counts as several.
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    edit->setPlainText(words);
    notes->CollectNotes();
    QVERIFY(notes->GetLines().size() > 1);
    QString joined;
    for (const QString& line : notes->GetLines())
        joined += line;
    QCOMPARE(joined, words);
    page->close();
}

void ReportTest::closingEndsBothAndRemovesTemporaryPictures()
{
    struct Case {
        const char* name;
        std::function<void(CDlgGetPicture&)> close;
    };
    const Case cases[] = {
        {"escape in the page", [](CDlgGetPicture& page) { QTest::keyClick(&page, Qt::Key_Escape); }},
        {"escape in the notes",
         [](CDlgGetPicture& page) { QTest::keyClick(page.GetNotesDialog()->GetNotesEdit(), Qt::Key_Escape); }},
        {"the notes' close button", [](CDlgGetPicture& page) { page.GetNotesDialog()->close(); }},
    };
    for (const Case& c : cases) {
        std::vector<QString> pictures;
        for (int i = 0; i < 2; ++i) {
            const QString path = MakeTempFilePath(QStringLiteral("tramvue"), QStringLiteral(".bmp"));
            QVERIFY(path.startsWith(GetPrivateTempFolder()));
            pictures.push_back(WritePicture(path, i));
        }
        // A file the page was given from elsewhere is never removed.
        pictures.push_back(MakePictures(1, QStringLiteral("kept"))[0]);
        auto page = ShowPage(pictures);
        QTest::keyClick(page.get(), Qt::Key_Return);
        QVERIFY2(page->isVisible(), c.name);   // Enter is swallowed
        QPointer<CDlgPrintNotes> notes = page->GetNotesDialog();
        c.close(*page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!page->isVisible(), c.name);
        QVERIFY2(notes.isNull() || !notes->isVisible(), c.name);
        QVERIFY2(!QFile::exists(pictures[0]) && !QFile::exists(pictures[1]), c.name);
        QVERIFY2(QFile::exists(pictures[2]), c.name);
        QVERIFY2(!page->GetMap().IsMapCreated(), c.name);
    }
}

void ReportTest::entryRunsThePageModally()
{
    const QString path = MakeTempFilePath(QStringLiteral("tramvue"), QStringLiteral(".bmp"));
    QVERIFY(!WritePicture(path, 0).isEmpty());
    bool sawPage = false;
    BlockWatcher watcher;
    qApp->installEventFilter(&watcher);
    WhileModal(
        [&] {
            ReportVehicleTexts vehicle;
            vehicle.driver = QStringLiteral("Li");
            vehicle.speed = QStringLiteral("10 km/h");
            RunReportPage({path}, vehicle);
        },
        [&](QWidget* modal) {
            auto* page = qobject_cast<CDlgGetPicture*>(modal);
            QVERIFY(page);
            sawPage = true;
            QCOMPARE(page->GetPictures(), std::vector<QString>{path});
            QCOMPARE(page->GetSpeedLabel()->text(), Text(11112) + " 10 km/h");
            QCOMPARE(page->GetDriverLabel()->text(), Text(11111) + Text(11183) + "Li");
            QVERIFY(page->GetNotesDialog() && page->GetNotesDialog()->isVisible());
        });
    qApp->removeEventFilter(&watcher);
    QVERIFY(sawPage);
    // The notes dialog beside the modal page still takes input.
    QVERIFY(!watcher.notesBlocked);
    QVERIFY(!QFile::exists(path));
}

void ReportTest::driverIsLabelledAsTheDriverInBothLanguages()
{
    const std::vector<QString> pictures = MakePictures(1, QStringLiteral("label"));
    // The test's own language (English) again afterwards, whatever fails.
    struct RestoreLanguage {
        ~RestoreLanguage() { CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english"); }
    } restore;
    for (const char* language : {"chinese", "english"}) {
        QVERIFY(CLanguage::GetInstance()->Load(std::string(TRAMVUE_BIN_DIR "/language/") + language) == 1);
        const QString driver = Text(11111);
        QVERIFY(!driver.isEmpty() && !Text(11183).trimmed().isEmpty());
        // On the page: the label, a separator, then the driver (not "DriverZhang Wei").
        auto page = ShowPage(pictures);
        QCOMPARE(page->GetDriverLabel()->text(), driver + Text(11183) + QStringLiteral("Zhang Wei"));
        // The report map's marker names the driver under the driver's label (not "Notes").
        const QString name = QStringLiteral("Zhang Wei");
        QCOMPARE(CGMap::BuildInfoHtml(nullptr, nullptr, &name),
                 QStringLiteral("<span class='b'>") + driver.toHtmlEscaped() + QStringLiteral(":</span>Zhang Wei<br/>"));
    }
}

void ReportTest::printsTwoPagesWithPicturesNotesAndMap()
{
    const std::vector<QString> pictures = MakePictures(5, QStringLiteral("print"));
    auto page = ShowPage(pictures);
    CDlgPrintNotes* notes = page->GetNotesDialog();
    QTest::mouseClick(page->GetTile(2), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(page->GetCentreButton(), Qt::LeftButton);
    notes->GetNotesEdit()->setPlainText(QStringLiteral("Left lane blocked at 09:41\n\nSecond note 第二行"));

    QVERIFY(page->grab().save(output_ + "report-screen.png"));
    QVERIFY(notes->grab().save(output_ + "report-notes-screen.png"));
    // A window lying over the map on the screen must not reach the paper.
    auto* cover = new QWidget(page.get());
    cover->setAutoFillBackground(true);
    cover->setPalette(QPalette(Qt::red));
    cover->setGeometry(page->GetMapArea()->geometry());
    cover->show();
    cover->raise();

    const QString pdf = QString::fromStdString(scratch_) + "report.pdf";
    std::unique_ptr<QPrinter> used;
    QStringList errors;
    CPrintWnd* printWnd = page->GetPrintWnd();
    printWnd->SetErrorSink([&](const QString& message) { errors << message; });
    printWnd->SetPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        used = std::make_unique<QPrinter>();
        used->setPageLayout(printer.pageLayout());
        return true;
    });
    QTest::mouseClick(notes->GetPrintButton(), Qt::LeftButton);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(notes->GetLines(), (std::vector<QString>{"Left lane blocked at 09:41", "", "Second note 第二行"}));

    // 600 dpi on a 96 dpi screen: margins of 487 and 375 device units.
    QCOMPARE(printWnd->GetPrinterDpiX(), 600);
    QCOMPARE(printWnd->GetScreenDpiX(), 96);
    const CDlgGetPicture::PrintedLayout& layout = page->GetPrintedLayout();
    QCOMPARE(layout.pictureArea.left(), 487);
    QCOMPARE(int(layout.cells.size()), 6);
    QVERIFY(layout.mapDrawn);

    const std::string pdfPath = pdf.toStdString();
    const QString info = RunPdfTool({"/usr/bin/pdfinfo", pdfPath});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Title:\\s+Print\\n")), qPrintable(info));
    const QString first = RunPdfTool({"/usr/bin/pdftotext", "-f", "1", "-l", "1", pdfPath, "-"});
    QVERIFY2(first.contains(Text(11105)) && first.contains(Text(11111) + Text(11183) + "Zhang Wei") &&
                 first.contains(Text(11112) + " 62 km/h"),
             qPrintable(first));
    const QString second = RunPdfTool({"/usr/bin/pdftotext", "-f", "2", "-l", "2", pdfPath, "-"});
    QVERIFY2(second.contains(Text(11106)) && second.contains("Left lane blocked at 09:41") &&
                 second.contains(QStringLiteral("Second note 第二行")),
             qPrintable(second));

    // Both pages as pictures; page 1 is kept for a look.
    const std::string prefix = scratch_ + "page";
    QVERIFY(RunProgram({"/usr/bin/pdftoppm", "-r", "72", "-png", pdfPath, prefix}).status == 0);
    const QImage page1(QString::fromStdString(prefix) + "-1.png");
    const QImage page2(QString::fromStdString(prefix) + "-2.png");
    QVERIFY(!page1.isNull() && !page2.isNull());
    QVERIFY(page1.save(output_ + "report-page1.png"));
    QVERIFY(page2.save(output_ + "report-page2.png"));

    // Device units of the printable area to pixels of the rendered page.
    const QRect full = used->pageLayout().fullRectPixels(600);
    const QPoint offset = used->pageLayout().paintRectPixels(600).topLeft();
    const double scale = double(page1.width()) / full.width();
    auto toImage = [&](const QRect& r) {
        return QRect(QPoint(int((r.left() + offset.x()) * scale), int((r.top() + offset.y()) * scale)),
                     QSize(int(r.width() * scale), int(r.height() * scale)));
    };
    for (int i = 0; i < 6; ++i) {
        const QRect cell = toImage(layout.cells[i]);
        const QRect upper(cell.left() + cell.width() / 4, cell.top() + cell.height() / 8, cell.width() / 2,
                          cell.height() / 4);
        const QRect lower = upper.translated(0, cell.height() / 2);
        const QString name = QStringLiteral("cell %1").arg(i);
        if (i < 5) {
            QVERIFY2(Share(page1, upper, kPictureColours[i]) > 0.9, qPrintable(name));
            QVERIFY2(Share(page1, lower, LowerHalf(kPictureColours[i])) > 0.9, qPrintable(name));
        } else {
            QVERIFY2(Share(page1, upper, Qt::black) > 0.9, qPrintable(name));
        }
    }
    // The map from the cached tiles fills its rectangle below the grid; nothing of the cover.
    const QRect map = toImage(layout.mapRect).adjusted(2, 2, -2, -2);
    QVERIFY(map.top() > toImage(layout.pictureArea).bottom());
    QVERIFY2(Share(page1, map, kTileColour, 30) > 0.6, qPrintable(QString::number(Share(page1, map, kTileColour, 30))));
    QVERIFY(Share(page1, map, kMissingTileColour, 10) < 0.02);
    QVERIFY(Share(page1, map, Qt::red, 60) < 0.01);
    // Page 2 shows the clicked picture, not the first.
    QVERIFY(Share(page2, page2.rect(), kPictureColours[2]) > 0.03);
    QVERIFY(Share(page2, page2.rect(), LowerHalf(kPictureColours[2])) > 0.03);
    QVERIFY(Share(page2, page2.rect(), kPictureColours[0]) < 0.001);
    page->close();
}

bool ReportTest::PrintToPdf(CDlgGetPicture& page, const QString& pdf)
{
    QStringList errors;
    CPrintWnd* printWnd = page.GetPrintWnd();
    printWnd->SetErrorSink([&](const QString& message) { errors << message; });
    printWnd->SetPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        return true;
    });
    QTest::mouseClick(page.GetNotesDialog()->GetPrintButton(), Qt::LeftButton);
    if (!errors.isEmpty())
        qWarning("%s", qPrintable(errors.join('\n')));
    return errors.isEmpty() && QFile::exists(pdf);
}

void ReportTest::everyNoteLineIsPrintedOnFurtherPages()
{
    auto page = ShowPage(MakePictures(2, QStringLiteral("long")));
    const auto noteText = [](int count) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QStringLiteral("Note line %1 of %2").arg(i, 2, 10, QChar('0')).arg(count);
        return lines.join('\n');
    };
    // The note lines on each page after the first, as poppler reads them.
    int untitled = 0;
    const auto printedLines = [&](int count, const QString& name) {
        page->GetNotesDialog()->GetNotesEdit()->setPlainText(noteText(count));
        const QString pdf = QString::fromStdString(scratch_) + name + ".pdf";
        std::vector<std::vector<int>> pages;
        if (!PrintToPdf(*page, pdf))
            return pages;
        const QString info = RunPdfTool({"/usr/bin/pdfinfo", pdf.toStdString()});
        const int pageCount = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
        const QRegularExpression line(QStringLiteral("Note line (\\d\\d) of %1").arg(count));
        for (int p = 2; p <= pageCount; ++p) {
            const QString text = RunPdfTool({"/usr/bin/pdftotext", "-f", std::to_string(p), "-l", std::to_string(p),
                                             pdf.toStdString(), "-"});
            untitled += !text.contains(Text(11106));
            std::vector<int> numbers;
            for (auto match = line.globalMatch(text); match.hasNext();)
                numbers.push_back(match.next().captured(1).toInt());
            pages.push_back(numbers);
        }
        return pages;
    };
    const auto inOrder = [](const std::vector<std::vector<int>>& pages, int count) {
        std::vector<int> all;
        for (const auto& lines : pages)
            all.insert(all.end(), lines.begin(), lines.end());
        std::vector<int> expected(count);
        std::iota(expected.begin(), expected.end(), 1);
        return all == expected;
    };

    // 72 lines: each exactly once and in order, the first page of notes full
    // below its picture, the pages after it fuller still (no picture).
    const auto longNote = printedLines(72, "notes-72");
    QVERIFY2(longNote.size() >= 2, qPrintable(QString::number(longNote.size())));
    QVERIFY(inOrder(longNote, 72));
    const int firstPage = int(longNote.front().size());
    QVERIFY(firstPage > 0);
    for (size_t p = 1; p + 1 < longNote.size(); ++p)
        QVERIFY(int(longNote[p].size()) > firstPage);
    QString counts;
    for (const auto& lines : longNote) {
        QVERIFY(!lines.empty());
        counts += QStringLiteral("%1-%2 ").arg(lines.front()).arg(lines.back());
    }
    qInfo("72 note lines by page from page 2: %s", qPrintable(counts));
    // Kept for a look: every notes page of the 72 lines.
    const std::string prefix = scratch_ + "notes-72";
    QVERIFY(RunProgram({"/usr/bin/pdftoppm", "-r", "50", "-png", prefix + ".pdf", prefix}).status == 0);
    for (int p = 1; p <= int(longNote.size()) + 1; ++p)
        QVERIFY(QImage(QString::fromStdString(prefix) + QStringLiteral("-%1.png").arg(p))
                    .save(output_ + QStringLiteral("report-notes-72-page%1.png").arg(p)));

    // A note that just fills the first notes page takes no page more; one line more does.
    const struct {
        int count;
        size_t notesPages;
    } cases[] = {{31, 2}, {firstPage, 1}, {firstPage + 1, 2}};
    for (const auto& c : cases) {
        const QString name = QStringLiteral("notes-%1").arg(c.count);
        const auto pages = printedLines(c.count, name);
        QVERIFY2(pages.size() == c.notesPages, qPrintable(name + ": " + QString::number(pages.size())));
        QVERIFY2(inOrder(pages, c.count), qPrintable(name));
    }
    QCOMPARE(untitled, 0);   // each notes page says what it is
    page->close();
}

void ReportTest::printFailureIsShown()
{
    auto page = ShowPage(MakePictures(2, QStringLiteral("fail")));
    // A folder that cannot exist: its parent is a file (root or not).
    const QString blocker = QString::fromStdString(scratch_) + "not-a-folder";
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString target = blocker + "/report.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);
    QString shown;
    bool printed = true;
    WhileModal([&] { printed = page->PrintTo(printer); },
               [&](QWidget* modal) {
                   if (auto* box = qobject_cast<CDlgMsgTip*>(modal))
                       shown = box->GetText();
               });
    QVERIFY(!printed);
    QVERIFY2(shown.contains(Text(11190)) && shown.contains(target), qPrintable(shown));
    QVERIFY(!page->GetPrintWnd()->GetLastError().isEmpty());
    QVERIFY(!QFile::exists(target));

    // The print dialog cancelled: nothing printed, nothing shown.
    int modals = 0;
    bool sawPrintDialog = false;
    page->GetPrintWnd()->SetErrorSink([&](const QString&) { ++modals; });
    WhileModal([&] { printed = page->GetPrintWnd()->Print(); },
               [&](QWidget* modal) { sawPrintDialog = qobject_cast<QPrintDialog*>(modal) != nullptr; });
    QVERIFY(sawPrintDialog);
    QVERIFY(!printed);
    QCOMPARE(modals, 0);
    page->close();
}

// A PDF goes to the chosen name as a file of its own: a link planted there is
// replaced, not written through, and a document the disk cannot take leaves
// what the name held, says so, and leaves no part of itself behind.
void ReportTest::pdfIsWrittenOnlyWholeAtTheChosenName()
{
    auto page = ShowPage(MakePictures(2, QStringLiteral("staged")));
    const QString folder = QString::fromStdString(scratch_) + "staged/";
    QVERIFY(QDir().mkpath(folder));
    auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The printer names the chosen file again once the job is over.
    QStringList namesAfter;
    auto print = [&](const QString& target, QString* shown) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        page->GetPrintWnd()->SetErrorSink([&](const QString& message) { *shown = message; });
        const bool printed = page->GetPrintWnd()->PrintTo(printer);
        namesAfter << printer.outputFileName();
        return printed;
    };

    // Through a link to another file and through a dangling one.
    const QString victim = folder + "victim.txt";
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write("the clerk's own file\n");
    v.close();
    const QString linked = folder + "linked.pdf";
    const QString dangling = folder + "dangling.pdf";
    QVERIFY(QFile::link(victim, linked));
    QVERIFY(QFile::link(folder + "nowhere.pdf", dangling));
    for (const QString& target : {linked, dangling}) {
        QString shown;
        QVERIFY2(print(target, &shown), qPrintable(shown));
        const QFileInfo info(target);
        QVERIFY2(!info.isSymLink() && info.isFile(), qPrintable(target));
        QVERIFY(readAll(target).startsWith("%PDF"));
    }
    QCOMPARE(readAll(victim), QByteArray("the clerk's own file\n"));
    QVERIFY(!QFile::exists(folder + "nowhere.pdf"));

    // A full disk: the report that was there stays whole, a new name stays free.
    const QString kept = folder + "kept.pdf";
    QString shown;
    QVERIFY(print(kept, &shown));
    const QByteArray before = readAll(kept);
    for (const QString& target : {kept, folder + "new.pdf"}) {
        bool printed = true;
        shown.clear();
        {
            FileSizeLimit full(4096);
            QVERIFY(full.IsSet());
            printed = print(target, &shown);
        }
        QVERIFY(!printed);
        QVERIFY2(shown.contains(Text(11190)) && shown.contains(target), qPrintable(shown));
    }
    QCOMPARE(readAll(kept), before);
    QVERIFY(!QFile::exists(folder + "new.pdf"));
    QCOMPARE(namesAfter, QStringList({linked, dangling, kept, kept, folder + "new.pdf"}));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList({"dangling.pdf", "kept.pdf", "linked.pdf", "victim.txt"}));
    page->close();
}

// Another user of a shared folder swaps every name that appears there for a
// link to a file (or folder) of the printing user's elsewhere while reports
// are printed to a PDF file: the document never reaches it, and the chosen
// name holds the old report or a whole new one, never a link.
void ReportTest::linksPlantedWhilePrintingNeverCarryThePdf()
{
    auto page = ShowPage(MakePictures(2, QStringLiteral("planted")));
    const QString shared = QString::fromStdString(scratch_) + "shared";
    const QString home = QString::fromStdString(scratch_) + "clerk";
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(home));
    // One of the clerk's own reports: it reads as a whole document too.
    const QString victim = home + "/notes.txt";
    const QByteArray victimBytes("%PDF-1.4\nthe clerk's own report\n%%EOF\n");
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write(victimBytes);
    v.close();
    const QString target = shared + "/report.pdf";
    auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QString shown;
    page->GetPrintWnd()->SetErrorSink([&](const QString& message) { shown = message; });
    auto print = [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return page->GetPrintWnd()->PrintTo(printer);
    };
    QVERIFY(print());
    QByteArray before = readAll(target);

    LinkPlanter planter(shared.toStdString(), victim.toStdString(), {"report.pdf"});
    QVERIFY(planter.IsWatching());
    constexpr int kPrints = 8;
    int written = 0;
    for (int n = 1; n <= kPrints; ++n) {
        shown.clear();
        const bool printed = print();
        const QString what = QStringLiteral("print %1: %2").arg(n).arg(shown);
        QVERIFY2(printed == shown.isEmpty(), qPrintable(what));
        QVERIFY2(!QFileInfo(target).isSymLink(), qPrintable(what));
        if (printed) {
            ++written;
            before = readAll(target);
            QVERIFY2(before.startsWith("%PDF") && before.trimmed().endsWith("%%EOF"), qPrintable(what));
        } else {
            QVERIFY2(shown.contains(Text(11190)) && readAll(target) == before, qPrintable(what));
        }
    }
    QCOMPARE(readAll(victim), victimBytes);
    const QStringList homeNames = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(homeNames == QStringList{QStringLiteral("notes.txt")}, qPrintable(homeNames.join(' ')));
    QVERIFY(planter.Swaps() > 0);
    qInfo("%d of %d reports printed while %d names were swapped for links", written, kPrints, planter.Swaps());
    page->close();
}

QTEST_MAIN(ReportTest)
#include "ReportTest.moc"
