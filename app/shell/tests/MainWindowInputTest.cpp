// The main window driven as a user drives it, on a real X server (platform
// xcb, scripts/xvfb.sh): clicks and keys go through the window system, so a
// window that another one blocks takes none of them. The main window runs
// modally, as the program runs it. The report page's notes take a typed note
// and print it; Escape closes the menu, the box or the dialog that is open.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include "AVPlay.h"
#include "DlgCtrlBar.h"
#include "DlgGetPicture.h"
#include "DlgMsgTip.h"
#include "DlgPrintNotes.h"
#include "DlgVideo.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "MainWindow.h"
#include "PrintWnd.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "TopBar.h"
#include "TramvueApp.h"
#include "UIStyle.h"
#include "WndVideo.h"

namespace {

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// A click through the window system, at the middle of the widget unless told.
void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, widget->mapTo(top, widget->rect().center()));
}

// A key through the window system to the window that has the keyboard: an
// open menu, else the dialog in front, else the active window.
void Press(Qt::Key key)
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::activeModalWidget();
    if (!target)
        target = QApplication::activeWindow();
    QTest::keyClick(target->windowHandle(), key);
}

void Type(QWidget* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

bool Exposed(QWidget* window)
{
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// The entry of an open menu that carries the command, clicked.
bool ClickMenuEntry(int command)
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction* action : menu->actions())
        if (action->data().toInt() == command) {
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(action).center());
            return true;
        }
    return false;
}

CDlgMsgTip* OpenMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<CDlgMsgTip*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

template <typename Window>
Window* Shown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// The user's hand: steps taken one after another from a timer, each once its
// condition holds, so that the test goes on inside the modal loops of the
// windows it opens. A step that waits too long fails the test and every
// window is closed, so that the loops end.
class Hand : public QObject {
public:
    explicit Hand(CTramvueDlg* main) : main_(main)
    {
        connect(&timer_, &QTimer::timeout, this, &Hand::Tick);
        // Every message box seen, by its text.
        connect(&boxWatch_, &QTimer::timeout, this, [this] {
            CDlgMsgTip* box = OpenMessageBox();
            if (box && box != lastBox_)
                boxes << box->GetText();
            lastBox_ = box;
        });
    }
    void Then(const QString& what, std::function<bool()> ready, std::function<void()> act = {})
    {
        steps_.push_back({what, std::move(ready), std::move(act)});
    }
    // Runs the main window modally until the last step has been taken.
    void Run()
    {
        Then("the end", [] { return true; }, [this] { main_->done(QDialog::Rejected); });
        waited_.start();
        timer_.start(20);
        boxWatch_.start(5);
        main_->exec();
        timer_.stop();
        boxWatch_.stop();
    }
    QString stuck;          // the step that waited in vain
    QStringList boxes;      // the texts of the message boxes that showed

private:
    struct Step {
        QString what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void Tick()
    {
        if (steps_.empty() || starting_)
            return;
        if (!steps_.front().ready()) {
            if (waited_.elapsed() > 30000)
                GiveUp();
            return;
        }
        const Step step = steps_.front();
        steps_.pop_front();
        waited_.restart();
        // The act may run a modal loop in which the next steps follow: it runs
        // from a timer of its own, as a timer does not fire inside its own handler.
        starting_ = true;
        QTimer::singleShot(0, this, [this, act = step.act] {
            starting_ = false;
            if (act)
                act();
        });
    }
    void GiveUp()
    {
        stuck = steps_.front().what;
        steps_.clear();
        timer_.stop();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog != main_ && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        main_->done(QDialog::Rejected);
    }

    CTramvueDlg* main_;
    std::deque<Step> steps_;
    QTimer timer_;
    QTimer boxWatch_;
    QElapsedTimer waited_;
    QPointer<CDlgMsgTip> lastBox_;
    bool starting_ = false;
};

} // namespace

class MainWindowInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportNotesTakeATypedNoteAndPrintIt();
    void escapeClosesWhatIsOpenOverTheMainWindow();

private:
    // The main window's folder played, its first group open.
    void OpenAndPlay(Hand& hand, CTramvueDlg& main);

    std::string bin_;
    std::string scratch_;
    std::string card_;
};

void MainWindowInputTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on a real X server only");
    char pattern[] = "/tmp/tramvue-input-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QByteArray::fromStdString(scratch_ + QByteArray(name).toLower().toStdString()));
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    bin_ = TRAMVUE_BIN_DIR "/";
    card_ = scratch_ + "card/";
    const ProgramResult made =
        RunProgram({bin_ + "fixturegen", "cobalt", "--out", card_, "--days", "1", "--channels", "2"});
    QCOMPARE(made.status, 0);
    InitUIStyle(bin_);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    setting->Load({bin_ + "Tramvue"});
    AVPLAY_Initialize();
}

void MainWindowInputTest::cleanupTestCase()
{
    AVPLAY_UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void MainWindowInputTest::OpenAndPlay(Hand& hand, CTramvueDlg& main)
{
    hand.Then("the main window shows", [&main] { return Exposed(&main); },
              [this, &main] { main.OpenPath(card_, true); });
    hand.Then("the card is searched", [&main] {
        return !main.IsLoading() && !main.GetVideoArea()->GetPlayList()->empty();
    }, [&main] { main.PlayFile(0); });
    hand.Then("the first group plays", [&main] {
        CDlgVideo* area = main.GetVideoArea();
        return area->IsOpen() && area->isVisible() && area->GetPane(0)->GetView()->HasPicture();
    });
}

void MainWindowInputTest::reportNotesTakeATypedNoteAndPrintIt()
{
    CTramvueDlg main;
    Hand hand(&main);
    const QString pdf = QString::fromStdString(scratch_) + "report.pdf";
    const QString note = QStringLiteral("Stopped at the crossing 42");
    QPointer<CDlgGetPicture> page;
    QString shot;
    OpenAndPlay(hand, main);
    hand.Then("the report button is pressed", [] { return true; }, [&main] {
        Click(main.GetVideoArea()->GetCtrlBar()->GetButton(CDlgCtrlBar::ID_REPORT));
    });
    hand.Then("the report page and its notes show", [&page] {
        page = Shown<CDlgGetPicture>();
        return page && Exposed(page) && Exposed(page->GetNotesDialog());
    }, [&page, pdf] {
        // No printer here: the print dialog's choice is a PDF file.
        page->GetPrintWnd()->SetPrinterChooser([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageSize(QPageSize(QPageSize::A4));
            return true;
        });
        CDlgPrintNotes* notes = page->GetNotesDialog();
        Click(notes->GetNotesEdit());
    });
    hand.Then("the notes' text box takes the keyboard", [&page] {
        CDlgPrintNotes* notes = page->GetNotesDialog();
        return notes->focusWidget() == notes->GetNotesEdit();
    }, [&page, note] { Type(page->GetNotesDialog(), note); });
    hand.Then("the note is typed", [&page, note] {
        return page->GetNotesDialog()->GetNotesEdit()->toPlainText() == note;
    }, [&page, &shot] {
        shot = SaveImage(GrabWindowImage(page->GetNotesDialog()), "input-report-notes");
        SaveScreenShot(page, "input-report-page");
        Click(page->GetNotesDialog()->GetPrintButton());
    });
    hand.Then("the report is printed", [pdf] { return QFile::exists(pdf) && QFile(pdf).size() > 0; },
              [&page] { Click(page->GetCaptionBar()->GetCloseButton()); });
    hand.Then("the page is closed", [&page] { return !page || !page->isVisible(); });
    hand.Run();
    QVERIFY2(hand.stuck.isEmpty(), qPrintable("waited in vain: " + hand.stuck));
    QVERIFY(!shot.isEmpty());
    const std::string file = pdf.toStdString();
    const QString second =
        QString::fromStdString(RunProgram({"/usr/bin/pdftotext", "-f", "2", "-l", "2", file, "-"}).out);
    QVERIFY2(second.contains(note), qPrintable(second));
}

void MainWindowInputTest::escapeClosesWhatIsOpenOverTheMainWindow()
{
    CTramvueApp program;    // its key filter for the whole interface thread, as in the program
    CTramvueDlg main;
    Hand hand(&main);
    const QString question = Text(11113);
    OpenAndPlay(hand, main);
    // The top bar's menu: Escape closes it, and nothing more.
    hand.Then("the top bar's menu opens", [] { return true; }, [&main] {
        Click(main.GetTopBar()->GetButton(CDlgTop::kSystemMenuId));
    });
    hand.Then("the menu shows", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
              [] { Press(Qt::Key_Escape); });
    hand.Then("the menu is closed", [] { return !QApplication::activePopupWidget(); });
    // A video pane's menu likewise.
    hand.Then("a pane's menu opens", [] { return true; }, [&main] {
        Click(main.GetVideoArea()->GetPane(0)->GetView(), Qt::RightButton);
    });
    hand.Then("the pane's menu shows", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
              [] { Press(Qt::Key_Escape); });
    hand.Then("the pane's menu is closed", [] { return !QApplication::activePopupWidget(); });
    // A dialog opened from that menu: Escape closes the dialog.
    hand.Then("the top bar's menu opens again", [] { return true; }, [&main] {
        Click(main.GetTopBar()->GetButton(CDlgTop::kSystemMenuId));
    });
    hand.Then("the settings entry is chosen", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
              [] { QVERIFY(ClickMenuEntry(CDlgTop::kCmdSettings)); });
    hand.Then("the settings dialog shows", [] {
        auto* settings = Shown<CConfigDlg>();
        return settings && Exposed(settings) && QApplication::activeModalWidget() == settings;
    }, [] { Press(Qt::Key_Escape); });
    hand.Then("the settings dialog is closed", [] { return !Shown<CConfigDlg>(); });
    // Escape meant for the main window itself asks whether to leave (as the
    // program always has); Escape in that question closes it, and the program stays.
    hand.Then("nothing is open over the main window", [&main] {
        return !QApplication::activePopupWidget() && QApplication::activeModalWidget() == &main;
    }, [] { Press(Qt::Key_Escape); });
    hand.Then("the exit question shows", [] { return Exposed(OpenMessageBox()); }, [] {
        SaveScreenShot(OpenMessageBox(), "input-exit-question");
        Press(Qt::Key_Escape);
    });
    hand.Then("the exit question is closed", [] { return !OpenMessageBox(); });
    QPointer<CTramvueDlg> stillThere(&main);
    bool shownAtTheEnd = false;
    hand.Then("the main window stays", [] { return true; }, [&] { shownAtTheEnd = stillThere && main.isVisible(); });
    hand.Run();
    QVERIFY2(hand.stuck.isEmpty(), qPrintable("waited in vain: " + hand.stuck));
    QVERIFY(shownAtTheEnd);
    QCOMPARE(hand.boxes, QStringList{question});
}

QTEST_MAIN(MainWindowInputTest)
#include "MainWindowInputTest.moc"
