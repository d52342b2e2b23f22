// The preview page on a generated card of 17 groups, against the real
// engine: pages and counters, the go-to-page box, the pass that fills every
// cell with its group's first picture, selection and the open request to the
// main window, and the pass's hand-over rules (results applied on the
// interface thread only, one pass at a time, stale results dropped with
// their files, no password prompt from a worker).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include "AVPlayer.h"
#include "DlgPassword.h"
#include "DlgPreview.h"
#include "FileSizeLimit.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "PlaybackTestSupport.h"
#include "PreviewCapture.h"
#include "TramvueButton.h"
#include "UITool.h"

namespace {

constexpr int kWait = 60000;   // the sanitizer build decodes slowly

bool SearchCard(const std::string& folder, PluginName& name, PlayList& list)
{
    std::vector<FileGroupRecord> groups;
    if (!SearchCardGroups(folder, name, groups))
        return false;
    list.clear();
    for (const FileGroupRecord& group : groups) {
        FileRecord record{};
        CopyFileRecord(record, group);
        list.push_back(record);
    }
    std::stable_sort(list.begin(), list.end(), FileRecordStartsBefore);
    return true;
}

QString PreviewPathOf(const FileRecord& record)
{
    return QString::fromUtf8(record.previewPath, int(strnlen(record.previewPath, MAX_PATH_LEN)));
}

// The preview pictures now in the process's private temporary folder.
QStringList PreviewFilesOnDisk()
{
    return QDir(GetPrivateTempFolder()).entryList({QStringLiteral("pre*.bmp")}, QDir::Files);
}

// Distinct colours of a picture: a real frame has many, a blank one one or two.
int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Delivers what is queued, and what that delivery posts in turn (tile to
// cell to page to main window).
void Drain()
{
    for (int hop = 0; hop < 4; ++hop)
        QCoreApplication::sendPostedEvents();
}

// What a window sees of a double-click: press, release, then the double-click
// (QTest's double-click alone sends only the last).
void DoubleClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
}

// Stands for the preview page as the parent of a lone cell.
class CellParent : public QWidget {
public:
    QList<QPair<WPARAM, LPARAM>> cellMessages;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return QWidget::event(event);
        const auto* m = static_cast<CMessageEvent*>(event);
        if (m->Message() == WM_PREVIEW_CELL)
            cellMessages.append(qMakePair(m->WParam(), m->LParam()));
        return true;
    }
};

// The main window's preview thread: runs the page's pass with its own stop source.
class MainWindowPass {
public:
    explicit MainWindowPass(CDlgPreview& page) : page_(page) {}
    ~MainWindowPass() { thread_.Stop(); }
    void Start() { thread_.Start(&MainWindowPass::Run, this); }
    bool Finished() const { return thread_.GetExitCode() == 0; }
    void Stop() { thread_.Stop(); }

private:
    static int Run(void* self)
    {
        auto* pass = static_cast<MainWindowPass*>(self);
        return pass->page_.LoadPage(&pass->thread_);
    }
    CDlgPreview& page_;
    CWorkThread thread_;
};

// A capture that counts, watches how many run at once and can hold the
// first group of one page until released.
class WatchedCapture {
public:
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> startSeconds;      // second-of-day of every group captured, in order
    bool holding = false;
    bool held = false;
    QString heldPicture;

    CDlgPreview::Capture Make()
    {
        return [this](const FileRecord& record, const PluginName& plugin, QString& picture) {
            const int now = ++running;
            for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {}
            const bool opened = CapturePreviewPicture(record, plugin, picture);
            std::unique_lock<std::mutex> guard(lock);
            startSeconds.push_back(record.start.wDay * 86400 + record.start.wHour * 3600 + record.start.wMinute * 60 +
                                   record.start.wSecond);
            if (holding && !held) {
                held = true;
                heldPicture = picture;
                changed.notify_all();
                changed.wait(guard, [this] { return !holding; });
            }
            --running;
            return opened;
        };
    }
    void Hold()
    {
        std::lock_guard<std::mutex> guard(lock);
        holding = true;
        held = false;
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(kWait), [this] { return held; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        holding = false;
        changed.notify_all();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return startSeconds.size();
    }
};

// What RunCaptureChild runs.
constexpr char kCaptureChild[] = "--capture-child";

// The preview picture of a card's first group taken in a process of its own,
// run by the tests as this program with kCaptureChild, the card, a scratch
// folder and a file-size limit smaller than the picture; SIGXFSZ keeps its
// default action there. Prints "opened <0|1>".
int RunCaptureChild(const std::vector<std::string>& args)
{
    if (args.size() < 3 || SetUpSettingsIn(args[1]).empty())
        return 2;
    CAVPlayer::Initialize();
    PluginName plugin{};
    PlayList list;
    if (!SearchCard(args[0], plugin, list) || list.empty())
        return 3;
    SetFileSizeSoftLimit(rlim_t(std::strtoull(args[2].c_str(), nullptr, 10)));
    QString picture;
    const bool opened = CapturePreviewPicture(list[0], plugin, picture);
    std::printf("opened %d\n", opened ? 1 : 0);
    std::fflush(stdout);
    CAVPlayer::UnInitialize();
    return 0;
}

} // namespace

class PreviewPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cellLaysOutAndDescribesItsGroup();
    void pagesAndCountersFollowTheList();
    void goBoxKeepsThePageInRange_data();
    void goBoxKeepsThePageInRange();
    void mainWindowPassShowsEveryGroupsFirstPicture();
    void clickSelectsAndDoubleClickOpensTheGroup();
    void replacedListDropsStaleResultsAndTheirPictures();
    void pageChangeStopsTheRunningPassFirst();
    void protectedRecordingIsPreviewedWithoutPrompt();
    void pictureBeyondTheFileSizeLimitLeavesTheProgramRunning();

private:
    void MakePage(CDlgPreview& page);
    void WaitForPagerPass(CDlgPreview& page);
    void RunMainWindowPass(CDlgPreview& page);

    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
    PluginName plugin_{};
    PlayList list_;
    MessageSink mainWindow_;
};

void PreviewPageTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("preview-page");
    QVERIFY(!scratch_.empty());
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    cards_ = std::make_unique<TempFolder>();
    CAVPlayer::Initialize();
    // Nine days of two groups; one recording removed leaves 17 groups.
    const std::string card = cards_->Path() + "cobalt/";
    QCOMPARE(RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "cobalt", "--out", card, "--days", "9", "--channels", "1",
                         "--seconds", "1"})
                 .status,
             0);
    QVERIFY(SearchCard(card, plugin_, list_));
    QCOMPARE(int(list_.size()), 18);
    QVERIFY(std::remove(list_.back().paths[0]) == 0);
    QVERIFY(SearchCard(card, plugin_, list_));
    QCOMPARE(int(list_.size()), 17);
}

void PreviewPageTest::cleanupTestCase()
{
    CAVPlayer::UnInitialize();
    cards_.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void PreviewPageTest::MakePage(CDlgPreview& page)
{
    page.SetMainWindow(&mainWindow_);
    page.SetPluginName(plugin_);
    page.resize(900, 520);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

void PreviewPageTest::WaitForPagerPass(CDlgPreview& page)
{
    QTRY_VERIFY_WITH_TIMEOUT(page.GetButton(CDlgPreview::IDC_GO)->isEnabled(), kWait);
}

void PreviewPageTest::RunMainWindowPass(CDlgPreview& page)
{
    MainWindowPass pass(page);
    pass.Start();
    QTRY_VERIFY_WITH_TIMEOUT(pass.Finished(), kWait);
    pass.Stop();
    QCoreApplication::sendPostedEvents();
}

void PreviewPageTest::cellLaysOutAndDescribesItsGroup()
{
    CellParent parent;
    CWndPreview cell(&parent);
    cell.SetCellPos(6);
    cell.setGeometry(0, 0, 120, 100);
    parent.resize(200, 150);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(cell.GetFrameRect(), RectLTRB(0, 0, 120, 70));
    QCOMPARE(cell.GetImageTile()->geometry(), RectLTRB(4, 2, 118, 68));
    QCOMPARE(cell.GetCaptionRect(), RectLTRB(0, 70, 120, 100));
    // A double-click on the picture: the first press, then the double-click, with the cell's position.
    DoubleClick(cell.GetImageTile());
    Drain();
    QVERIFY2(parent.cellMessages.size() >= 2, qPrintable(QString::number(parent.cellMessages.size())));
    QCOMPARE(parent.cellMessages.front(), qMakePair(WPARAM(PREVIEW_CELL_CLICK), LPARAM(6)));
    QCOMPARE(parent.cellMessages.back(), qMakePair(WPARAM(PREVIEW_CELL_DBLCLK), LPARAM(6)));

    struct Case {
        int durationMs;
        const char* shown;
    };
    const Case cases[] = {{59999, "59s"}, {60000, "01:00"}, {3600000, "01:00:00"}};
    FileRecord record = list_.front();
    for (const Case& c : cases) {
        record.durationMs = c.durationMs;
        cell.SetRecord(&record);
        QCOMPARE(cell.GetDurationText(), QString::fromLatin1(c.shown));
    }
    QCOMPARE(cell.GetStartText(), FormatSystemTime(record.start));

    // Three lines, and a fourth (the alarm label with an empty value) while alarm types are shown.
    const bool alarmShown = CSetting::GetInstance()->GetShowAlarmType() != 0;
    QCOMPARE(cell.GetCaptionLines().size(), alarmShown ? 4 : 3);
    if (alarmShown)
        QCOMPARE(cell.GetCaptionLines().last(), CLanguage::GetInstance()->GetString(10018) + QStringLiteral(":"));

    // A file that is not a BMP still counts as a picture; the tile then shows black.
    const QString notBmp = QString::fromStdString(scratch_) + QStringLiteral("note.txt");
    QFile(notBmp).open(QIODevice::WriteOnly);
    QCOMPARE(cell.SetImage(notBmp), 1);
    QCOMPARE(cell.SetImage(notBmp + QStringLiteral(".missing")), 0);
    QCOMPARE(cell.GetImage(), notBmp);
    QCOMPARE(cell.GetImageTile()->grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    // No record: labels stay, values empty, picture kept.
    cell.SetRecord(nullptr);
    QVERIFY(cell.HasImage());
    QVERIFY(cell.GetCaptionLines().first().endsWith(QLatin1Char(':')));
}

void PreviewPageTest::pagesAndCountersFollowTheList()
{
    CDlgPreview page;
    MakePage(page);
    // Before a list: no group and no page counted, and every pager action changes nothing.
    QCOMPARE(page.GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QStringLiteral("0"));
    QCOMPARE(page.GetCounterText(CDlgPreview::IDC_PAGE_COUNT), QStringLiteral("0"));
    page.OnNextPage();
    page.OnLastPage();
    QCOMPARE(page.GetPage(), 1);
    QVERIFY(page.GetButton(CDlgPreview::IDC_NEXT)->isEnabled());

    PlayList list = list_;
    page.ResetCells();
    page.SetFiles(&list);
    QCOMPARE(page.GetPageCount(), 3);
    QCOMPARE(page.GetCounterText(CDlgPreview::IDC_PAGE_COUNT), QStringLiteral("3"));
    QCOMPARE(page.GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QStringLiteral("17"));
    // The counters and their labels hold their whole texts ("文件段数：" with its
    // colon), in the pager's row left of the first button.
    int right = page.GetButton(CDlgPreview::IDC_FIRST)->x();
    for (int id : {CDlgPreview::IDC_PAGE_COUNT, CDlgPreview::IDC_PAGE_LABEL, CDlgPreview::IDC_GROUP_COUNT,
                   CDlgPreview::IDC_GROUP_LABEL}) {
        auto* label = page.findChild<QLabel*>(QString::number(id));
        QVERIFY(label);
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
        QVERIFY2(label->geometry().right() < right, qPrintable(label->text()));
        right = label->x();
    }
    QCOMPARE(page.GetPageEdit()->text(), QStringLiteral("1"));
    // Only the first eight cells are laid out and shown, 4 x 2.
    for (int i = 0; i < CDlgPreview::kCellCount; ++i)
        QCOMPARE(page.GetCell(i)->isVisible(), i < CDlgPreview::kPageSize);
    QCOMPARE(page.GetCell(5)->y(), page.GetCell(1)->y() + page.GetCell(1)->height() + 2);

    // "<" on page 1 starts no pass.
    QTest::mouseClick(page.GetButton(CDlgPreview::IDC_PREV), Qt::LeftButton);
    QVERIFY(page.GetButton(CDlgPreview::IDC_GO)->isEnabled());
    QCOMPARE(page.GetPage(), 1);

    // ">|" loads page 3; the five buttons are off during the pass, the edit is not.
    QTest::mouseClick(page.GetButton(CDlgPreview::IDC_LAST), Qt::LeftButton);
    QCOMPARE(page.GetPage(), 3);
    QCOMPARE(page.GetPageEdit()->text(), QStringLiteral("3"));
    for (int id : {CDlgPreview::IDC_PREV, CDlgPreview::IDC_NEXT, CDlgPreview::IDC_FIRST, CDlgPreview::IDC_LAST,
                   CDlgPreview::IDC_GO})
        QVERIFY2(!page.GetButton(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(page.GetPageEdit()->isEnabled());
    WaitForPagerPass(page);
    QCOMPARE(page.GetCell(0)->GetRecordIndex(), 16);
    QCOMPARE(page.GetCell(0)->GetImage(), PreviewPathOf(list[16]));
    const QString background = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) +
                               QStringLiteral("video_bk_small.bmp");
    for (int i = 1; i < CDlgPreview::kPageSize; ++i) {
        QCOMPARE(page.GetCell(i)->GetRecordIndex(), -1);
        QCOMPARE(page.GetCell(i)->GetImage(), background);
        QVERIFY(page.GetCell(i)->GetStartText().isEmpty());
    }
    // ">" on the last page starts no pass.
    page.OnNextPage();
    QVERIFY(page.GetButton(CDlgPreview::IDC_GO)->isEnabled());
    QCOMPARE(page.GetPage(), 3);
}

void PreviewPageTest::goBoxKeepsThePageInRange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("loads");
    QTest::newRow("0 on page 2 goes to 1") << 2 << "0" << "1" << 1 << true;
    QTest::newRow("99 goes to the last page") << 1 << "99" << "3" << 3 << true;
    QTest::newRow("the current page does nothing") << 2 << "2" << "2" << 2 << false;
    QTest::newRow("not a number changes nothing") << 2 << "two" << "two" << 2 << false;
    QTest::newRow("a page inside the range") << 1 << "2" << "2" << 2 << true;
}

void PreviewPageTest::goBoxKeepsThePageInRange()
{
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, page);
    QFETCH(bool, loads);
    WatchedCapture capture;
    CDlgPreview preview;
    preview.SetCapture(capture.Make());
    MakePage(preview);
    PlayList list = list_;
    preview.SetFiles(&list);
    preview.GoPage(from);
    WaitForPagerPass(preview);
    const size_t before = capture.Count();

    preview.GetPageEdit()->setText(typed);
    QTest::mouseClick(preview.GetButton(CDlgPreview::IDC_GO), Qt::LeftButton);
    QCOMPARE(preview.GetPageEdit()->text(), shown);
    QCOMPARE(preview.GetPage(), page);
    QCOMPARE(!preview.GetButton(CDlgPreview::IDC_GO)->isEnabled(), loads);
    WaitForPagerPass(preview);
    QCOMPARE(capture.Count() > before, loads);
    if (loads)
        QCOMPARE(preview.GetCell(0)->GetRecordIndex(), (page - 1) * CDlgPreview::kPageSize);
}

void PreviewPageTest::mainWindowPassShowsEveryGroupsFirstPicture()
{
    QStringList made;
    {
        CDlgPreview page;
        MakePage(page);
        PlayList list = list_;
        page.ResetCells();
        page.SetFiles(&list);
        RunMainWindowPass(page);
        // The pager stays enabled through the main window's pass.
        QVERIFY(page.GetButton(CDlgPreview::IDC_GO)->isEnabled());
        for (int i = 0; i < CDlgPreview::kPageSize; ++i) {
            CWndPreview* cell = page.GetCell(i);
            const QString picture = PreviewPathOf(list[size_t(i)]);
            QVERIFY2(picture.startsWith(GetPrivateTempFolder()), qPrintable(picture));
            QCOMPARE(cell->GetImage(), picture);
            QCOMPARE(cell->GetRecordIndex(), i);
            QCOMPARE(cell->GetStartText(), FormatSystemTime(list[size_t(i)].start));
            const QImage file(picture, "BMP");
            QCOMPARE(file.size(), QSize(352, 288));
            const QImage shown = cell->GetImageTile()->grab().toImage();
            QVERIFY2(DistinctColours(shown) > 20, qPrintable(QStringLiteral("cell %1").arg(i)));
            made << picture;
        }
        QVERIFY(PreviewPathOf(list[8]).isEmpty());
        page.SelectCell(2);
        const QString shot = QStringLiteral(TRAMVUE_TEST_OUTPUT_DIR "/preview-page.png");
        QVERIFY(QDir().mkpath(QFileInfo(shot).path()));
        QVERIFY(page.grab().save(shot));

        // A new list removes the old list's pictures.
        PlayList next(list_.begin() + 8, list_.end());
        page.ResetCells();
        page.SetFiles(&next);
        for (const QString& picture : made)
            QVERIFY2(!QFileInfo::exists(picture), qPrintable(picture));
        RunMainWindowPass(page);
        made.clear();
        for (int i = 0; i < CDlgPreview::kPageSize; ++i)
            made << PreviewPathOf(next[size_t(i)]);
        QVERIFY(QFileInfo::exists(made.first()));
    }
    // And so does the page's end (the program's exit).
    for (const QString& picture : made)
        QVERIFY2(!QFileInfo::exists(picture), qPrintable(picture));
    QCOMPARE(PreviewFilesOnDisk(), QStringList());
}

void PreviewPageTest::clickSelectsAndDoubleClickOpensTheGroup()
{
    WatchedCapture capture;
    CDlgPreview page;
    page.SetCapture(capture.Make());
    MakePage(page);
    PlayList list = list_;
    page.SetFiles(&list);
    page.GoPage(2);
    WaitForPagerPass(page);

    QCOMPARE(page.GetSelectedCell(), -1);
    QTest::mouseClick(page.GetCell(1), Qt::LeftButton, {}, QPoint(10, page.GetCell(1)->height() - 5));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(page.GetSelectedCell(), 1);
    QVERIFY(page.GetCell(1)->IsSelected());

    // A double-click on the picture of cell 3 of page 2: group 11 plays.
    mainWindow_.received.clear();
    DoubleClick(page.GetCell(3)->GetImageTile());
    Drain();
    QCOMPARE(page.GetSelectedCell(), 3);
    QVERIFY(!page.GetCell(1)->IsSelected());
    QTRY_COMPARE(mainWindow_.Count(WM_SWITCH_PANEL), 1);
    QCOMPARE(mainWindow_.Count(WM_PREVIEW_OPEN), 1);
    for (const MessageSink::Received& r : mainWindow_.received) {
        if (r.message == WM_SWITCH_PANEL)
            QCOMPARE(r.wParam, WPARAM(TAB_VIDEO));
        if (r.message == WM_PREVIEW_OPEN) {
            QCOMPARE(r.wParam, WPARAM(PREVIEW_OPEN_INDEX));
            QCOMPARE(r.lParam, LPARAM(11));
        }
    }

    // A cell that shows no group only selects.
    page.GoPage(3);
    WaitForPagerPass(page);
    mainWindow_.received.clear();
    DoubleClick(page.GetCell(5));
    Drain();
    QCOMPARE(page.GetSelectedCell(), 5);
    QCOMPARE(int(mainWindow_.received.size()), 0);
}

void PreviewPageTest::replacedListDropsStaleResultsAndTheirPictures()
{
    WatchedCapture capture;
    CDlgPreview page;
    page.SetCapture(capture.Make());
    MakePage(page);
    PlayList list = list_;
    page.ResetCells();
    page.SetFiles(&list);
    capture.Hold();
    MainWindowPass pass(page);
    pass.Start();
    QVERIFY(capture.WaitHeld());
    const QString stale = capture.heldPicture;
    QVERIFY(QFileInfo::exists(stale));

    // The main window replaces the list while the first group is in hand.
    PlayList next(list_.begin() + 4, list_.begin() + 7);
    page.ResetCells();
    page.SetFiles(&next);
    capture.Release();
    QTRY_VERIFY_WITH_TIMEOUT(pass.Finished(), kWait);
    pass.Stop();
    QCoreApplication::sendPostedEvents();

    QCOMPARE(capture.Count(), size_t(1));   // the pass ended after the group in hand
    QVERIFY(!QFileInfo::exists(stale));
    for (const FileRecord& record : list)
        QVERIFY(PreviewPathOf(record).isEmpty());
    for (const FileRecord& record : next)
        QVERIFY(PreviewPathOf(record).isEmpty());
    for (int i = 0; i < CDlgPreview::kPageSize; ++i)
        QCOMPARE(page.GetCell(i)->GetRecordIndex(), -1);
    QCOMPARE(PreviewFilesOnDisk(), QStringList());
    QCOMPARE(page.GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QStringLiteral("3"));
}

void PreviewPageTest::pageChangeStopsTheRunningPassFirst()
{
    WatchedCapture capture;
    CDlgPreview page;
    page.SetCapture(capture.Make());
    MakePage(page);
    PlayList list = list_;
    page.SetFiles(&list);
    capture.Hold();
    MainWindowPass pass(page);
    pass.Start();
    QVERIFY(capture.WaitHeld());
    const QString stale = capture.heldPicture;

    // The user turns to page 2 while the main window's pass holds group 0.
    QTest::mouseClick(page.GetButton(CDlgPreview::IDC_NEXT), Qt::LeftButton);
    capture.Release();
    QTRY_VERIFY_WITH_TIMEOUT(pass.Finished(), kWait);
    pass.Stop();
    WaitForPagerPass(page);
    QCoreApplication::sendPostedEvents();

    QCOMPARE(capture.mostAtOnce.load(), 1);
    QCOMPARE(capture.Count(), size_t(1 + 8));
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(PreviewPathOf(list[0]).isEmpty());
    for (int i = 0; i < CDlgPreview::kPageSize; ++i) {
        QCOMPARE(page.GetCell(i)->GetRecordIndex(), 8 + i);
        QCOMPARE(page.GetCell(i)->GetImage(), PreviewPathOf(list[size_t(8 + i)]));
    }
}

void PreviewPageTest::protectedRecordingIsPreviewedWithoutPrompt()
{
    const std::string card = cards_->Path() + "amber/";
    QCOMPARE(RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "amber-asf", "--out", card, "--days", "1", "--channels", "1",
                         "--seconds", "1"})
                 .status,
             0);
    const QStringList files = QDir(QString::fromStdString(card + "protected/")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    FileRecord record{};
    std::snprintf(record.paths[0], MAX_PATH_LEN, "%s", (card + "protected/" + files[0].toStdString()).c_str());
    record.count = 1;
    PluginName name{};
    QCOMPARE(AVPLAY_CheckFileName(record.paths[0], &name), 0);
    CSetting::GetInstance()->ClearPasswords();

    // Any prompt that opened would show up as a top-level password dialog.
    std::atomic<int> prompts{0};
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgPassword*>(w)) {
                ++prompts;
                w->close();
            }
    });
    watch.start(5);
    CDlgPreview page;
    MakePage(page);
    page.SetPluginName(name);
    PlayList list{record};
    page.SetFiles(&list);
    RunMainWindowPass(page);
    watch.stop();
    QCOMPARE(prompts.load(), 0);
    QCOMPARE(page.GetCell(0)->GetRecordIndex(), 0);
    QVERIFY(!PreviewPathOf(list[0]).isEmpty());
}

// A preview picture larger than the file-size limit (ulimit -f) fails to be
// written as on a full disk; the program that writes it goes on. Run in a
// process of its own, where SIGXFSZ would end it.
void PreviewPageTest::pictureBeyondTheFileSizeLimitLeavesTheProgramRunning()
{
    const std::string child = scratch_ + "limited/";
    QCOMPARE(CreateFolderTree(child), 1);
    // A picture of 352 x 288 takes 297 KiB.
    const ProgramResult run = RunThisProgram({kCaptureChild, cards_->Path() + "cobalt/", child, "102400"});
    QVERIFY2(run.status == 0, run.out.c_str());
    QCOMPARE(QString::fromStdString(run.out).trimmed(), QStringLiteral("opened 1"));
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kCaptureChild) == 0)
        return RunCaptureChild(std::vector<std::string>(argv + 2, argv + argc));
    PreviewPageTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "PreviewPageTest.moc"
