// The user's roads through the whole program on a generated card, from the
// login on: open the card, look at its previews, play its group in one, four
// and nine panes, seek, change the rate, pause, mirror, zoom, capture a
// picture, convert, print the report to a PDF file, filter by day and by
// alarm type, export the file list. The program's own application object
// runs in this process; a "hand" answers the dialogs that it runs in loops
// of their own (login, folder and file choosers, menus, message boxes) the
// way a user would. Each step checks what it left behind: files (through
// ffprobe, pdftotext, unzip), pixels of the windows and texts.
// Runs on a virtual X server (scripts/xvfb.sh) with -platform xcb.
#include "TestFolders.h"
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>
#include <atomic>
#include <deque>
#include <functional>
#include <set>
#include "AssocDialogs.h"
#include "DlgConvert.h"
#include "DlgGetPicture.h"
#include "DlgLogin.h"
#include "DlgMsgTip.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgPrintNotes.h"
#include "FixtureTestSupport.h"
#include "IniFile.h"
#include "Language.h"
#include "MainWindow.h"
#include "PathUtil.h"
#include "PlayRate.h"
#include "PrintWnd.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "TopBar.h"
#include "VideoAreaTestSupport.h"
#include "TramvueApp.h"
#include "WndImg.h"
#include "WndView.h"

namespace {

constexpr int kChannels = 4;     // the family groups four channels at most
constexpr int kSeconds = 6;

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// Delivers what a click posted, and what that delivery posts in turn.
void Settle()
{
    for (int hop = 0; hop < 4; ++hop) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void Click(QWidget* widget, QPoint at = QPoint())
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    Settle();
}

// What a window sees of a double-click: press, release, then the double-click.
void DoubleClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    Settle();
}

// The right button's menu of a widget whose menu comes from a context-menu event.
void AskForContextMenu(QWidget* widget, QPoint at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    Settle();
}

// False when the search and the preview pass have not ended in a minute.
bool WaitUntilLoaded(CTramvueDlg* main)
{
    (void)QTest::qWaitFor([&] { return !main->IsLoading(); }, 60000);
    Settle();
    return !main->IsLoading();
}

// Waits until the area has played at least ms of its group.
bool PlayUntil(CDlgVideo* area, int ms)
{
    // Waits between rounds of events rather than spinning: a spinning wait
    // takes a processor from the player it waits for.
    return QTest::qWaitFor([&] { return area->IsOpen() && area->GetPlayTime() >= ms; }, 15000);
}

// Notes the latest picture time the engine draws on any channel of the area,
// and passes each draw on to the area's own callback. Installed for its
// lifetime.
class DrawWatch {
public:
    explicit DrawWatch(CDlgVideo* area) : area_(area)
    {
        area_->GetPlayer().SetDisplayCallBack(this, &DrawWatch::Drawn);
    }
    ~DrawWatch() { area_->GetPlayer().SetDisplayCallBack(area_, &CDlgVideo::DisplayCallback); }
    DrawWatch(const DrawWatch&) = delete;
    DrawWatch& operator=(const DrawWatch&) = delete;
    // Microseconds, as the recording's frame times; 0 before any draw.
    int64_t Latest() const { return latest_; }

private:
    static void Drawn(int32_t channel, AvShowDC* dc, int32_t pictureWidth, int32_t pictureHeight, uint32_t timeLow,
                      uint32_t timeHigh, int32_t targetWidth, int32_t targetHeight, int32_t mirror, void* user)
    {
        auto* watch = static_cast<DrawWatch*>(user);
        const int64_t time = int64_t((uint64_t(timeHigh) << 32) | timeLow);
        int64_t seen = watch->latest_;
        while (time > seen && !watch->latest_.compare_exchange_weak(seen, time)) {
        }
        CDlgVideo::DisplayCallback(channel, dc, pictureWidth, pictureHeight, timeLow, timeHigh, targetWidth,
                                   targetHeight, mirror, watch->area_);
    }

    CDlgVideo* area_;
    std::atomic<int64_t> latest_{0};
};

int VisiblePanes(CDlgVideo* area)
{
    int n = 0;
    for (int i = 0; i < CDlgVideo::kPaneCount; ++i)
        n += area->GetPane(i)->isVisible();
    return n;
}

QRect PaneRect(QWidget* window, CDlgVideo* area, int pane)
{
    QWidget* view = area->GetPane(pane)->GetView();
    return QRect(view->mapTo(window, QPoint(0, 0)), view->size()).adjusted(6, 6, -6, -6);
}

int DistinctColours(const QImage& image, const QRect& r)
{
    std::set<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Pixels that differ by more than a little in any colour.
int ChangedPixels(const QImage& a, const QImage& b, const QRect& r)
{
    int changed = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                ++changed;
        }
    return changed;
}

// Mean difference per colour of two pictures scaled to the same small size.
double Difference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return 255;
    const QSize size(64, 48);
    const QImage x = a.convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row)
        for (int col = 0; col < size.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (size.width() * size.height() * 3);
}

std::string Run(const std::vector<std::string>& args)
{
    const ProgramResult result = RunProgram(args);
    return result.status == 0 ? result.out : std::string();
}

// Types a path into a file dialog's name field and confirms it.
bool AnswerFileDialog(QWidget* window, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog)
        return false;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    name->setText(path);
    // What the dialog's Save or Open button does.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

// Picks the menu entry whose data or text is given.
bool AnswerMenu(QWidget* window, std::function<bool(QAction*)> wanted)
{
    auto* menu = qobject_cast<QMenu*>(window);
    if (!menu)
        return false;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && wanted(action)) {
            QTimer::singleShot(0, menu, [menu, action] {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            return true;
        }
    return false;
}

}  // namespace

// The user at the keyboard: logs in, answers each dialog or menu the program
// runs in a loop of its own with the next expected answer, and reads and
// confirms every message box. Answers act from a fresh event so that what
// they start may run loops of its own too.
class UserHand : public QObject {
public:
    using Answer = std::function<bool(QWidget*)>;
    QStringList messages;
    bool loggedIn = false;
    std::function<void(CTramvueDlg*)> onMainWindow;

    void Expect(Answer answer) { answers_.push_back(std::move(answer)); }
    void ForgetAnswers() { answers_.clear(); }
    bool Said(int textId) const
    {
        for (const QString& message : messages)
            if (message.contains(Text(textId)))
                return true;
        return false;
    }
    bool AllAnswered() const { return answers_.empty(); }
    void Start()
    {
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start(20);
    }
    void Stop() { timer_.stop(); }

private:
    void Tick()
    {
        // Which window is in front, logged as it changes: a stuck road names it.
        QWidget* front = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                           : QApplication::activeModalWidget();
        if (front != lastFront_) {
            lastFront_ = front;
            qInfo("in front: %s", front ? front->metaObject()->className() : "nothing");
        }
        if (QWidget* popup = QApplication::activePopupWidget()) {
            if (!answers_.empty() && popup->isVisible() && answers_.front()(popup))
                answers_.pop_front();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<CDlgMsgTip*>(modal); box && box->isVisible()) {
            messages << box->GetText();
            box->accept();
            return;
        }
        // A first start asks to open recordings with this program: the user declines.
        if (auto* relation = qobject_cast<CDlgRelation*>(modal); relation && relation->isVisible()) {
            QTimer::singleShot(0, relation, [relation] { QTest::mouseClick(relation->GetCancelButton(), Qt::LeftButton); });
            return;
        }
        if (auto* login = qobject_cast<CDlgLogin*>(modal); login && login->isVisible()) {
            if (loginTyped_)
                return;
            loginTyped_ = true;
            const std::string ini = TRAMVUE_BIN_DIR "/Player.ini";
            login->GetUserCombo()->setEditText(QStringLiteral("admin"));
            login->GetPasswordEdit()->setText(
                QString::fromStdString(IniGetString(ini, "USER", "ADMIN_PASSWORD", "")));
            QTimer::singleShot(0, login, [login] { QTest::keyClick(login->GetPasswordEdit(), Qt::Key_Return); });
            return;
        }
        CTramvueDlg* main = CTramvueDlg::GetMainWindow();
        if (!loggedIn && main && main->isVisible()) {
            loggedIn = true;
            QTimer::singleShot(300, main, [this, main] { onMainWindow(main); });
            return;
        }
        if (modal && modal->isVisible() && modal != main && !answers_.empty() && answers_.front()(modal))
            answers_.pop_front();
    }

    std::deque<Answer> answers_;
    QTimer timer_;
    bool loginTyped_ = false;
    QPointer<QWidget> lastFront_;
};

class RoadsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void walksTheRoadsFromTheLogin();

private:
    void WalkRoads(CTramvueDlg* main);
    void OpenCardAndPreview(CTramvueDlg* main);
    void PlayInOneFourAndNinePanes(CTramvueDlg* main);
    void SeekRateAndPause(CTramvueDlg* main);
    void MirrorAndZoom(CTramvueDlg* main);
    void CapturePicture(CTramvueDlg* main);
    void ConvertRange(CTramvueDlg* main);
    void PrintReport(CTramvueDlg* main);
    void FilterByDayAndAlarm(CTramvueDlg* main);
    void ExportFileList(CTramvueDlg* main);

    void Expect(UserHand::Answer answer) { hand_.Expect(std::move(answer)); }
    QString Scratch(const char* name) const { return QString::fromStdString(scratch_) + name; }

    std::string bin_;
    std::string scratch_;
    std::string card_;
    UserHand hand_;
    QStringList passed_;
    QStringList unreachable_;   // roads no user can walk, checked to stay so
};

void RoadsTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-roads-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    PointProgramAt(scratch_);
    for (const char* folder : {"home", "config", "data", "state", "cache", "out"})
        QVERIFY(CreateFolderTree(scratch_ + folder + "/"));
    bin_ = TRAMVUE_BIN_DIR "/";
    card_ = scratch_ + "card/";
    const ProgramResult made =
        RunProgram({bin_ + "fixturegen", "cobalt", "--out", card_, "--days", "2", "--channels",
                    std::to_string(kChannels), "--seconds", std::to_string(kSeconds)});
    QCOMPARE(made.status, 0);
}

void RoadsTest::cleanupTestCase()
{
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void RoadsTest::walksTheRoadsFromTheLogin()
{
    // The program folder is the build's, not the test program's.
    CSetting::ReleaseInstance();
    CSetting::GetInstance()->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    bool walked = false;
    hand_.onMainWindow = [this, &walked](CTramvueDlg* main) {
        WalkRoads(main);
        walked = true;
        QTimer::singleShot(0, main, &QWidget::close);
    };
    hand_.Start();
    CTramvueApp program;
    program.InitInstance({bin_ + "Tramvue"});
    hand_.Stop();
    QVERIFY2(hand_.loggedIn, "the main window never showed after the login");
    QVERIFY(walked);
    qInfo("roads walked: %s", qPrintable(passed_.join(", ")));
    if (!unreachable_.isEmpty())
        qInfo("roads no user can reach, checked to stay so: %s", qPrintable(unreachable_.join(QStringLiteral("; "))));
}

void RoadsTest::WalkRoads(CTramvueDlg* main)
{
    const std::vector<std::pair<const char*, void (RoadsTest::*)(CTramvueDlg*)>> roads = {
        {"open a card and preview", &RoadsTest::OpenCardAndPreview},
        {"play in 1, 4 and 9 panes", &RoadsTest::PlayInOneFourAndNinePanes},
        {"seek, rate and pause", &RoadsTest::SeekRateAndPause},
        {"mirror and zoom", &RoadsTest::MirrorAndZoom},
        {"capture", &RoadsTest::CapturePicture},
        {"convert", &RoadsTest::ConvertRange},
        {"print the report", &RoadsTest::PrintReport},
        {"filter by day and alarm", &RoadsTest::FilterByDayAndAlarm},
        {"export a list", &RoadsTest::ExportFileList},
    };
    for (const auto& [name, road] : roads) {
        const qsizetype unreachableBefore = unreachable_.size();
        (this->*road)(main);
        if (QTest::currentTestFailed()) {
            hand_.ForgetAnswers();
            qWarning("road failed: %s (the window as it was: %s)", name,
                     qPrintable(SaveScreenShot(main, "roads-failed")));
            return;
        }
        if (unreachable_.size() == unreachableBefore)
            passed_ << name;
    }
}

void RoadsTest::OpenCardAndPreview(CTramvueDlg* main)
{
    QVERIFY(QTest::qWaitForWindowExposed(main, 30000));
    CDlgPanelFile* files = main->GetFilePanel();
    QVERIFY(files->isVisible());
    // The filter panel's browse button asks for a folder: the user names the card.
    CDlgFileType* filter = files->GetFilterPanel();
    QVERIFY(!filter->GetDriveButtons().empty());
    Expect([this](QWidget* w) { return AnswerFileDialog(w, QString::fromStdString(card_)); });
    Click(filter->GetDriveButtons().back());
    QTRY_VERIFY_WITH_TIMEOUT(hand_.AllAnswered(), 30000);
    Settle();
    QVERIFY(WaitUntilLoaded(main));

    // Two days of two groups each: the calendar, the play list and the preview page show them.
    CDlgVideo* area = main->GetVideoArea();
    QCOMPARE(main->GetSearch().CopyDayRecords().size(), size_t(2));
    QCOMPARE(files->GetCalendar()->GetDays().DayRects().size(), size_t(2));
    // Every recording of the days on show is in one group of the play list.
    const std::vector<FileRecord> list = *area->GetPlayList();
    QVERIFY(list.size() >= 2);
    std::set<std::string> shownDays;
    int recordings = 0;
    for (const FileRecord& record : list) {
        recordings += record.count;
        const std::string path = record.paths[0];
        shownDays.insert(path.substr(0, path.rfind('/')));
    }
    QCOMPARE(recordings, 2 * kChannels * int(shownDays.size()));
    QCOMPARE(list.front().count, kChannels);
    CDlgPreview* page = files->GetPreviewPage();
    QCOMPARE(page->GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QString::number(list.size()));
    QTRY_VERIFY_WITH_TIMEOUT(page->GetCell(0)->HasImage(), 30000);
    for (const FileRecord& record : *area->GetPlayList())
        QVERIFY(QFile::exists(QString::fromUtf8(record.previewPath)));
    // The preview pictures are real pictures, and the cell shows one.
    const QImage preview(QString::fromUtf8(area->GetPlayList()->front().previewPath));
    QVERIFY(!preview.isNull());
    QVERIFY(DistinctColours(preview, preview.rect()) > 20);
    const QImage window = GrabWindowImage(main);
    CWndPreview* cell = page->GetCell(0);
    QVERIFY(DistinctColours(window, QRect(cell->mapTo(main, QPoint(0, 0)), cell->size())) > 20);
    QVERIFY(!SaveImage(window, "roads-preview").isEmpty());

    // A double-click on the first preview plays its group on the video panel.
    auto* tile = cell->findChild<CWndImg*>();
    QVERIFY(tile);
    DoubleClick(tile);
    QTRY_VERIFY_WITH_TIMEOUT(main->GetVideoPanelWidget()->isVisible(), 30000);
    QVERIFY(PlayUntil(area, 500));
    QCOMPARE(area->GetCurrentIndex(), 0);
}

void RoadsTest::PlayInOneFourAndNinePanes(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    CDlgCtrlBar* bar = area->GetCtrlBar();
    QVERIFY(area->IsOpen());
    QCOMPARE(area->GetOpenRecord().count, kChannels);
    const struct {
        int button;
        int panes;
        const char* shot;
    } layouts[] = {
        {CDlgCtrlBar::ID_ONE_WINDOW, 1, "roads-one-pane"},
        {CDlgCtrlBar::ID_FOUR_WINDOWS, 4, "roads-four-panes"},
        {CDlgCtrlBar::ID_NINE_WINDOWS, 9, "roads-nine-panes"},
    };
    CStaticProgress* seekBar = bar->GetSeekBar();
    for (const auto& layout : layouts) {
        // From the start each time, so that the group is still playing.
        Click(seekBar, QPoint(2, seekBar->height() / 2));
        Click(bar->GetButton(layout.button));
        QCOMPARE(VisiblePanes(area), layout.panes);
        // Every pane on show plays: it shows a picture, and the picture moves.
        // Each look is taken again until it holds (a loaded machine draws
        // late); a pane that never shows or never moves fails in its own time.
        QImage first, second;
        QString lacking;
        auto everyPlayingPane = [&](const char* what, const std::function<bool(const QRect&)>& holds) {
            for (int i = 0; i < std::min(kChannels, CDlgVideo::kPaneCount); ++i) {
                if (area->GetPane(i)->isVisible() && !holds(PaneRect(main, area, i))) {
                    lacking = QStringLiteral("%1 panes, pane %2 %3").arg(layout.panes).arg(i).arg(what);
                    return false;
                }
            }
            return true;
        };
        auto showPictures = [&] {
            first = GrabWindowImage(main);
            return everyPlayingPane("shows no picture", [&](const QRect& r) { return DistinctColours(first, r) > 20; });
        };
        auto moved = [&] {
            second = GrabWindowImage(main);
            return everyPlayingPane("does not move", [&](const QRect& r) {
                return ChangedPixels(first, second, r) > (r.width() / 2) * (r.height() / 2) / 100;
            });
        };
        QVERIFY2(QTest::qWaitFor(showPictures, 30000), qPrintable(lacking));
        QVERIFY2(QTest::qWaitFor(moved, 30000), qPrintable(lacking));
        QVERIFY(!SaveImage(second, layout.shot).isEmpty());
        for (int i = 0; i < CDlgVideo::kPaneCount; ++i) {
            if (!area->GetPane(i)->isVisible())
                continue;
            const QRect r = PaneRect(main, area, i);
            const QString where = QStringLiteral("%1 panes, pane %2").arg(layout.panes).arg(i);
            QVERIFY2(r.width() > 40 && r.height() > 30, qPrintable(where));
            // A place without a channel keeps its still background.
            if (i >= kChannels)
                QVERIFY2(ChangedPixels(first, second, r) < (r.width() / 2) * (r.height() / 2) / 500,
                         qPrintable(where + " moves"));
        }
    }
}

void RoadsTest::SeekRateAndPause(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    CDlgCtrlBar* bar = area->GetCtrlBar();
    const int duration = area->GetPlayer().GetDuration();
    QVERIFY(duration >= (kSeconds - 1) * 1000);

    // Held while the seek bar and the rate are tried: a paused group cannot
    // reach its end and open the next one meanwhile.
    if (!area->GetPlayer().IsPaused())
        Click(bar->GetButton(CDlgCtrlBar::ID_PLAY));
    QVERIFY(area->GetPlayer().IsPaused());

    // A click three quarters along the seek bar moves there.
    CStaticProgress* seekBar = bar->GetSeekBar();
    Click(seekBar, QPoint(seekBar->width() * 3 / 4, seekBar->height() / 2));
    QVERIFY2(area->GetPlayTime() > duration / 2, qPrintable(QString::number(area->GetPlayTime())));
    QTRY_VERIFY_WITH_TIMEOUT(!bar->GetPositionText().isEmpty(), 30000);

    // Faster, then slower twice: the rate text follows.
    QCOMPARE(bar->GetRateText(), PlayRateText(0));
    Click(bar->GetButton(CDlgCtrlBar::ID_FAST));
    QCOMPARE(area->GetRate(), 1);
    QCOMPARE(bar->GetRateText(), PlayRateText(1));
    Click(bar->GetButton(CDlgCtrlBar::ID_SLOW));
    Click(bar->GetButton(CDlgCtrlBar::ID_SLOW));
    QCOMPARE(area->GetRate(), -1);
    QCOMPARE(bar->GetRateText(), PlayRateText(-1));
    Click(bar->GetButton(CDlgCtrlBar::ID_FAST));
    QCOMPARE(area->GetRate(), 0);

    // Back to the start and on, then paused: the clock stands, and so does the
    // pane once the pictures due at the pause are drawn (a loaded machine
    // draws them late); no picture later than the held time is drawn.
    Click(seekBar, QPoint(2, seekBar->height() / 2));
    QVERIFY(area->GetPlayTime() < duration / 2);
    Click(bar->GetButton(CDlgCtrlBar::ID_PLAY));
    QVERIFY(!area->GetPlayer().IsPaused());
    QVERIFY(PlayUntil(area, 300));
    int held = -1;
    {
        DrawWatch draws(area);
        Click(bar->GetButton(CDlgCtrlBar::ID_PLAY));
        QVERIFY(area->GetPlayer().IsPaused());
        held = area->GetPlayTime();
        const QRect pane = PaneRect(main, area, 0);
        auto standsStill = [&] {
            const QImage a = GrabWindowImage(main).copy(pane);
            QTest::qWait(600);
            return Difference(a, GrabWindowImage(main).copy(pane)) < 1.0;
        };
        QVERIFY(QTest::qWaitFor(standsStill, 30000));
        QCOMPARE(area->GetPlayTime(), held);
        // A picture is drawn once the clock is within 50 ms of its time.
        FileInfo info{};
        area->GetFileInfo(info);
        const int64_t latest = (draws.Latest() - info.firstFrameTime) / 1000;
        QVERIFY2(latest <= held + 51, qPrintable(QStringLiteral("a picture at %1 ms drawn while held at %2 ms")
                                                      .arg(latest)
                                                      .arg(held)));
    }
    Click(bar->GetButton(CDlgCtrlBar::ID_PLAY));
    QVERIFY(!area->GetPlayer().IsPaused());
    QVERIFY(PlayUntil(area, held + 500));
}

void RoadsTest::MirrorAndZoom(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    CDlgCtrlBar* bar = area->GetCtrlBar();
    Click(bar->GetButton(CDlgCtrlBar::ID_ONE_WINDOW));
    QCOMPARE(VisiblePanes(area), 1);
    int shown = 0;
    while (!area->GetPane(shown)->isVisible())
        ++shown;
    CWndVideo* pane = area->GetPane(shown);
    CWndView* view = pane->GetView();
    // The pane's frame beside the picture takes the right button.
    const QPoint paneEdge(0, pane->height() / 2);
    QVERIFY(!view->geometry().contains(paneEdge));
    // Held on one picture, so that pictures before and after compare.
    Click(bar->GetButton(CDlgCtrlBar::ID_PLAY));
    QVERIFY(area->GetPlayer().IsPaused());
    // The picture of the held time, waited for (not a time waited out).
    auto holdAt = [&](int ms) {
        area->GetPlayer().Seek(ms);
        return WaitForHeldPictures(*area, ms) ? view->GetPicture() : QImage();
    };
    const QImage plain = holdAt(2000);
    QVERIFY(!plain.isNull());
    QVERIFY(Difference(plain, plain.mirrored(true, false)) > 20);

    // The pane's right-button menu mirrors it.
    Expect([](QWidget* w) { return AnswerMenu(w, [](QAction* a) { return a->data().toInt() == CWndVideo::ID_MIRROR; }); });
    QTest::mouseClick(pane, Qt::RightButton, {}, paneEdge);
    QTRY_VERIFY_WITH_TIMEOUT(hand_.AllAnswered(), 30000);
    Settle();
    QVERIFY(area->IsMirrored(shown));
    QVERIFY(QTest::qWaitFor([&] { return Difference(holdAt(2000), plain.mirrored(true, false)) < 6; }, 30000));
    QVERIFY(!SaveScreenShot(main, "roads-mirrored").isEmpty());
    // The same menu from the picture itself opens once: a second menu would be
    // answered too and mirror the pane back, not hang the road.
    auto mirrorAnswer = [](QWidget* w) {
        return AnswerMenu(w, [](QAction* a) { return a->data().toInt() == CWndVideo::ID_MIRROR; });
    };
    Expect(mirrorAnswer);
    Expect(mirrorAnswer);
    QTest::mouseClick(view, Qt::RightButton, {}, view->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!area->IsMirrored(shown), 30000);
    QTest::qWait(300);
    Settle();
    hand_.ForgetAnswers();
    QVERIFY(!area->IsMirrored(shown));
    QVERIFY(QTest::qWaitFor([&] { return Difference(holdAt(2000), plain) < 6; }, 30000));

    // A drag over the top-left quarter zooms into it; a second drag shows the whole picture.
    const QSize size = view->size();
    const QRect quarter(QPoint(10, 10), QPoint(size.width() / 2, size.height() / 2));
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        Settle();
    };
    drag(quarter.topLeft(), quarter.bottomRight());
    QVERIFY(area->IsZoomed(shown));
    const QImage expected = plain.copy(quarter).scaled(plain.size());
    QVERIFY(QTest::qWaitFor([&] { return Difference(holdAt(2000), expected) < 10; }, 30000));
    QVERIFY(Difference(view->GetPicture(), plain) > 15);
    QVERIFY(!SaveScreenShot(main, "roads-zoomed").isEmpty());
    drag(QPoint(size.width() - 60, 20), QPoint(size.width() - 10, 70));
    QVERIFY(!area->IsZoomed(shown));
    QVERIFY(QTest::qWaitFor([&] { return Difference(holdAt(2000), plain) < 6; }, 30000));
    // The group stays held for the roads after this one: paused, it cannot
    // end and open the next group, which would lay out its own panes and
    // bring the video panel back over the file panel.
    QVERIFY(area->GetPlayer().IsPaused());
}

void RoadsTest::CapturePicture(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    hand_.messages.clear();
    const QString path = Scratch("out/capture.jpg");
    Expect([path](QWidget* w) { return AnswerFileDialog(w, path); });
    Click(area->GetCtrlBar()->GetButton(CDlgCtrlBar::ID_CAPTURE));
    QTRY_VERIFY_WITH_TIMEOUT(hand_.AllAnswered(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 30000);
    // A JPEG picture of the channel's size, as ffprobe reads it.
    const std::string probe = Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=codec_name,width,height", "-of", "csv=p=0", path.toStdString()});
    FileInfo info{};
    area->GetFileInfo(info);
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    QCOMPARE(QString::fromStdString(probe).trimmed(),
             QStringLiteral("mjpeg,%1,%2").arg(picture.width()).arg(picture.height()));
    QVERIFY(DistinctColours(picture, picture.rect()) > 20);
    QVERIFY2(hand_.messages.isEmpty(), qPrintable(hand_.messages.join('\n')));
}

void RoadsTest::ConvertRange(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    Click(area->GetCtrlBar()->GetButton(CDlgCtrlBar::ID_AVI));
    CDlgConvert* dialog = area->GetConvertDialog();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 30000);
    QCOMPARE(dialog->GetChannelList()->topLevelItemCount(), kChannels);

    // The output folder through the dialog's own folder chooser.
    QPushButton* change = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->property("controlId").toInt() == CDlgConvert::IDC_CHANGE_FOLDER)
            change = button;
    QVERIFY(change);
    const QString out = Scratch("out/video/");
    QVERIFY(QDir().mkpath(out));
    Expect([out](QWidget* w) { return AnswerFileDialog(w, out); });
    Click(change);
    QTRY_VERIFY_WITH_TIMEOUT(hand_.AllAnswered(), 30000);
    QCOMPARE(dialog->GetOutputEdit()->text(), out);

    // The first channel only, seconds 1 to 3 of the group.
    for (int i = 1; i < kChannels; ++i)
        dialog->GetChannelList()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    const QDateTime start = dialog->GetGroupStart().addSecs(1);
    dialog->GetStartPicker()->setDateTime(start);
    dialog->GetEndPicker()->setDateTime(start.addSecs(2));
    QVERIFY(!SaveScreenShot(dialog, "roads-convert").isEmpty());
    Click(dialog->GetStartButton());
    // Two seconds of one channel can be written before the click's events are all handled.
    QVERIFY2(dialog->IsConverting() || hand_.Said(11082), qPrintable(hand_.messages.join('\n')));
    const QString target = dialog->GetTargetPath();
    QVERIFY2(target.startsWith(out), qPrintable(target));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->IsConverting(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(hand_.Said(11082), 30000);
    hand_.messages.clear();
    QCOMPARE(dialog->GetProgress()->value(), 100);

    const std::string probe = Run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "format=duration", "-of", "default=nw=1:nk=1", target.toStdString()});
    const double seconds = QString::fromStdString(probe).trimmed().toDouble();
    QVERIFY2(seconds >= 1.5 && seconds <= 3.5, probe.c_str());
    dialog->close();
}

void RoadsTest::PrintReport(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    CDlgCtrlBar* bar = area->GetCtrlBar();
    // The group held since the mirror road, in one pane.
    QVERIFY(area->IsOpen() && area->GetPlayer().IsPaused());
    Click(bar->GetButton(CDlgCtrlBar::ID_ONE_WINDOW));
    QCOMPARE(VisiblePanes(area), 1);
    const QString pdf = Scratch("out/report.pdf");
    const QString note = QStringLiteral("Stopped at the crossing 第二");
    QString shot, driverLine, speedLine;
    int tiles = -1;
    // The report page: a note typed, the page printed to a PDF file, the page closed.
    Expect([&](QWidget* w) {
        auto* page = qobject_cast<CDlgGetPicture*>(w);
        if (!page || !page->GetNotesDialog())
            return false;
        page->GetPrintWnd()->SetPrinterChooser([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            return true;
        });
        QTimer::singleShot(200, page, [&, page] {
            tiles = int(page->GetPictures().size());
            driverLine = page->GetDriverLabel()->text();
            speedLine = page->GetSpeedLabel()->text();
            shot = SaveScreenShot(page, "roads-report");
            CDlgPrintNotes* notes = page->GetNotesDialog();
            notes->GetNotesEdit()->setPlainText(note);
            QTest::mouseClick(notes->GetPrintButton(), Qt::LeftButton);
            page->reject();
        });
        return true;
    });
    Click(bar->GetButton(CDlgCtrlBar::ID_REPORT));
    QTRY_VERIFY_WITH_TIMEOUT(hand_.AllAnswered(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pdf), 20000);
    QVERIFY(!shot.isEmpty());
    QVERIFY(driverLine.startsWith(Text(11111)) && driverLine.size() > Text(11111).size());
    QCOMPARE(tiles, 1);   // one pane on show: the sounding channel's picture

    const std::string file = pdf.toStdString();
    const QString info = QString::fromStdString(Run({"/usr/bin/pdfinfo", file}));
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));
    const QString first = QString::fromStdString(Run({"/usr/bin/pdftotext", "-f", "1", "-l", "1", file, "-"}));
    // The title, and the driver and speed lines of the page on the screen.
    QVERIFY2(first.contains(Text(11105)) && first.contains(driverLine) && first.contains(speedLine),
             qPrintable(first));
    const QString second = QString::fromStdString(Run({"/usr/bin/pdftotext", "-f", "2", "-l", "2", file, "-"}));
    QVERIFY2(second.contains(Text(11106)) && second.contains(note), qPrintable(second));
    // The first page carries the captured picture.
    const std::string prefix = scratch_ + "out/report-page";
    QCOMPARE(RunProgram({"/usr/bin/pdftoppm", "-r", "40", "-f", "1", "-l", "1", "-png", file, prefix}).status, 0);
    const QImage page1(QString::fromStdString(prefix) + "-1.png");
    QVERIFY(!page1.isNull());
    QVERIFY(DistinctColours(page1, page1.rect()) > 20);
    QVERIFY(!SaveImage(page1, "roads-report-page1").isEmpty());
}

void RoadsTest::FilterByDayAndAlarm(CTramvueDlg* main)
{
    CDlgVideo* area = main->GetVideoArea();
    // The group is held: no group can open meanwhile and bring the video panel back.
    QVERIFY(area->GetPlayer().IsPaused());
    Click(main->GetTopBar()->GetFileTab());
    QTRY_VERIFY_WITH_TIMEOUT(main->GetFilePanelWidget()->isVisible(), 30000);
    CDlgPanelFile* files = main->GetFilePanel();
    CDlgPreview* page = files->GetPreviewPage();
    const std::vector<DayRecord> days = main->GetSearch().CopyDayRecords();
    QCOMPARE(days.size(), size_t(2));

    // A click on the second day keeps only that day's groups.
    CWndCalendar* calendar = files->GetCalendar();
    const ViewRect cell = calendar->GetDays().DayRects().at(1);
    Click(calendar, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    QVERIFY(WaitUntilLoaded(main));
    const std::vector<FileRecord> dayList = *area->GetPlayList();
    QVERIFY(!dayList.empty());
    int recordings = 0;
    for (const FileRecord& record : dayList) {
        QVERIFY(QString(record.paths[0]).startsWith(QString(days[1].path)));
        recordings += record.count;
    }
    QCOMPARE(recordings, 2 * kChannels);
    QCOMPARE(page->GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QString::number(dayList.size()));
    QTRY_VERIFY_WITH_TIMEOUT(page->GetCell(0)->HasImage(), 30000);
    QVERIFY(!SaveScreenShot(main, "roads-day").isEmpty());
    // The places after the day's groups are empty: they look like the page's last place.
    int lastCell = CDlgPreview::kCellCount - 1;
    while (lastCell > 0 && !page->GetCell(lastCell)->isVisible())
        --lastCell;
    QVERIFY(lastCell > int(dayList.size()));
    auto cellPixels = [&](int pos) {
        const QWidget* tile = page->GetCell(pos)->findChild<CWndImg*>();
        return GrabWindowImage(main).copy(QRect(tile->mapTo(main, QPoint(0, 0)), tile->size()));
    };
    QVERIFY(Difference(cellPixels(int(dayList.size())), cellPixels(lastCell)) < 2);
    QVERIFY(Difference(cellPixels(0), cellPixels(lastCell)) > 10);

    // An alarm type: the card logged no alarm, so no group passes; "All" brings them back.
    CDlgFileType* filter = files->GetFilterPanel();
    const std::vector<CAlarmTypeCheck*>& types = filter->GetAlarmTypeButtons();
    QVERIFY(types.size() >= 2 && types[1]->isVisible());
    Click(types[1]);
    QVERIFY(types[1]->isChecked());
    QVERIFY(!types[0]->isChecked());
    Click(filter->GetQueryButton());
    QVERIFY(WaitUntilLoaded(main));
    QVERIFY(area->GetPlayList()->empty());
    QVERIFY(!SaveScreenShot(main, "roads-alarm").isEmpty());
    QCOMPARE(page->GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QStringLiteral("0"));
    QVERIFY(Difference(cellPixels(0), cellPixels(lastCell)) < 2);
    Click(types[0]);
    QVERIFY(types[0]->isChecked());
    Click(filter->GetQueryButton());
    QVERIFY(WaitUntilLoaded(main));
    QCOMPARE(area->GetPlayList()->size(), dayList.size());
}

// The export of a list is a road no user can walk: the filter panel's two
// view buttons (list view and preview page) stay hidden, and the search
// leaves the file and alarm lists empty, which an export passes over without
// a word. This road checks that it stays so; once a list can be shown and
// filled, the export must be walked here instead (the workbook through unzip).
void RoadsTest::ExportFileList(CTramvueDlg* main)
{
    CDlgPanelFile* files = main->GetFilePanel();
    CDlgFileType* filter = files->GetFilterPanel();
    // The view buttons are the panel's only plain push buttons.
    int viewButtons = 0;
    for (QPushButton* button : filter->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->metaObject() != &QPushButton::staticMetaObject)
            continue;
        ++viewButtons;
        QVERIFY2(!button->isVisible(), "a view button of the filter panel shows: the list view can be reached");
    }
    QCOMPARE(viewButtons, 2);

    // Shown all the same, after the searches of the roads before, both lists are empty.
    filter->OnViewButton(CDlgFileType::kViewListId);
    Settle();
    QTRY_VERIFY_WITH_TIMEOUT(files->GetFileList()->isVisible(), 30000);
    QTreeWidget* list = files->GetFileList()->GetFileList();
    QVERIFY(!SaveScreenShot(main, "roads-file-list").isEmpty());
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(files->GetFileList()->GetAlarmList()->topLevelItemCount(), 0);

    // The export of the empty list asks for no file and says nothing.
    hand_.messages.clear();
    bool askedForAFile = false;
    Expect([](QWidget* w) { return AnswerMenu(w, [](QAction* a) { return a->text() == Text(35051); }); });
    Expect([&askedForAFile](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        askedForAFile = true;
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    });
    AskForContextMenu(list->viewport(), QPoint(20, 20));
    QTest::qWait(300);
    Settle();
    hand_.ForgetAnswers();
    QVERIFY2(!askedForAFile, "the export of an empty list asked for a file");
    QVERIFY2(hand_.messages.isEmpty(), qPrintable(hand_.messages.join('\n')));
    unreachable_ << QStringLiteral("export a list (the list view's buttons stay hidden and its lists empty)");

    filter->OnViewButton(CDlgFileType::kViewPreviewId);
    Settle();
}

QTEST_MAIN(RoadsTest)
#include "RoadsTest.moc"
