// The dialogs before and around the main window, on the offscreen platform:
// login, user manager, message boxes, loading and capture popups, the About
// box, and the private message event.
#include <QApplication>
#include <QTimer>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <cstdio>
#include <fstream>
#include "AboutDlg.h"
#include "DlgBottom.h"
#include "DlgCapture.h"
#include "DlgLoading.h"
#include "DlgLogin.h"
#include "DlgMsg.h"
#include "DlgMsgTip.h"
#include "DlgUserInfo.h"
#include "DlgUserMgr.h"
#include "Language.h"
#include "MessageEvent.h"
#include "PathUtil.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UserMgr.h"

namespace {

// Expected texts are looked up by id in the loaded language table, so the checks compare with
// whatever wording that table holds.
QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Answers the next message box that opens: records its prompt, then runs
// the action on it (by default its OK button).
class BoxAnswerer : public QObject {
public:
    // Must exist before the call that opens the box: a modal box blocks its caller in a nested
    // event loop, and this timer is what still runs there. Once the box is answered the blocked
    // call returns, so prompts can be read on the line after it.
    explicit BoxAnswerer(std::function<void(CDlgMsgTip*)> action = {}) : action_(std::move(action))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Poll);
        timer_.start();
    }
    // One entry for each box answered, in the order they opened. The timer is not stopped after
    // the first, so one object serves every box that opens while it lives.
    QStringList prompts;

private:
    // Runs every 5 ms. The cast gives null when no modal widget is open and also when the modal
    // widget is some other dialog, so a form such as CDlgUserInfo is left alone and can have a
    // timer of its own.
    void Poll()
    {
        auto* box = qobject_cast<CDlgMsgTip*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Read before the action, which normally closes the box. An action that left it open would
        // be run again, and the prompt recorded again, at a later poll.
        prompts << box->GetText();
        if (action_)
            action_(box);
        else
            box->GetButton(CDlgMsgTip::kOkId)->click();
    }
    // Empty means that the OK button is pressed.
    std::function<void(CDlgMsgTip*)> action_;
    QTimer timer_;
};

// A receiver that keeps a copy of each CMessageEvent, so that a test can check what arrived, in
// what order and with which record.
class MessageSink : public QObject {
public:
    struct Received {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
        // A deep copy of the bytes. Qt deletes a posted event once event() has returned, so a
        // pointer to the event's own record would dangle by the time a test looks at it.
        QByteArray record;
        int64_t frameTime;
    };
    std::vector<Received> received;

protected:
    // Takes the message events and hands all others to QObject, which needs them for its own work,
    // such as timers and deferred deletion.
    bool event(QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return QObject::event(event);
        auto* message = static_cast<CMessageEvent*>(event);
        received.push_back({message->Message(), message->WParam(), message->LParam(),
                            QByteArray(static_cast<const char*>(message->Record()),
                                       static_cast<int>(message->RecordSize())),
                            message->FrameTime()});
        return true;
    }
};

}  // namespace

// QTest runs the private slots in the order they are declared, initTestCase first and
// cleanupTestCase last. The tests share the scratch folder, the CSetting and CLanguage instances
// and the stored login history, so the order matters: the first login test expects an empty
// history. Accounts are kept apart by giving the tests different file names.
class ShellDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginRefusesAWrongPasswordAndAcceptsTheAdministrator();
    void loginHistoryIsSortedAndNeverFillsThePassword();
    void nonAdministratorCannotReachTheUserManager();
    void userManagerDeletesOthersButNotTheCurrentUser();
    void userDialogChecksItsEntries();
    void userDialogRefusesANameThatExists();
    void loginNamesADamagedAccountsFile();
    void loginNamesADamagedSettingsFile();
    void listsShowWhatAnotherCopyChanged();
    void listsDropWhatAnotherCopyDeleted();
    void pathInANoticeStaysOnALineOfItsOwn();
    void messageBoxesNameTheProgram();
    void loginOpensInTheMiddleOfTheScreen();
    void messageBoxResultsByButtonAndKey_data();
    void messageBoxResultsByButtonAndKey();
    void messageBoxCaptionsByType();
    void countdownBoxPressesItsDefaultButton();
    void loadingPopupKeepsItsAnimationAndIgnoresKeys();
    void loadingPopupWithoutAnimationShowsItsText();
    void capturePopupClickTellsOnlyANotifyWindow();
    void aboutBoxShowsItsTexts();
    void bottomStripAndLanguageList();
    void messagesCrossThreadsAndFreeTheirRecords();

private:
    // Accounts in the scratch file of that name: admin (739152, logged in) and driver (d1).
    std::unique_ptr<CUserMgr> AdminAndDriver(const char* file) const;
    // Ends with "/", so file names are appended to it directly. Set by initTestCase.
    QString scratch_;
};

void ShellDialogTest::initTestCase()
{
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the X characters.
    char pattern[] = "/tmp/tramvue-dialogs-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + QLatin1Char('/');
    // The login history and every file the program writes go here.
    qputenv("XDG_CONFIG_HOME", (scratch_ + "config").toUtf8());
    // Both variables are set before the settings instance is first asked for, so that paths
    // derived from them already lead into the scratch folder.
    qputenv("HOME", (scratch_ + "home").toUtf8());
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    // The folders must be known before Load, which looks for the settings in the last one. The
    // middle one is where theme files such as the loading animation come from.
    setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
    setting->Load({"tramvue"});
    // With no language table loaded, comparisons of two looked-up texts could pass as empty
    // against empty. This stops the run before that can happen.
    QVERIFY(!Text(20100).isEmpty());
}

// Leaves admin as the current user, which the callers rely on when they add or delete accounts.
// The results of the calls are not checked here, because QVERIFY leaves with a plain return and so
// does not fit a function that returns a value. Callers see a failure in their own checks of the
// accounts.
std::unique_ptr<CUserMgr> ShellDialogTest::AdminAndDriver(const char* file) const
{
    auto users = std::make_unique<CUserMgr>(scratch_.toStdString() + file, "739152");
    users->Login("admin", "739152");
    users->SetCurrentUser("admin");
    users->AddUser("driver", "d1");
    return users;
}

// QTest calls this even when a test has failed, so the scratch folder does not stay behind. The
// shared instances are released before the folder that holds their settings file is deleted.
void ShellDialogTest::cleanupTestCase()
{
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_.toStdString());
}

void ShellDialogTest::loginRefusesAWrongPasswordAndAcceptsTheAdministrator()
{
    CUserMgr users(scratch_.toStdString() + "users-login", "739152");
    CDlgLogin login(&users);
    login.show();
    QVERIFY(login.GetPasswordEdit()->text().isEmpty());
    QCOMPARE(login.GetPasswordEdit()->echoMode(), QLineEdit::Password);

    login.GetUserCombo()->setEditText(QStringLiteral("admin"));
    login.GetPasswordEdit()->setText(QStringLiteral("000000"));
    {
        // Scoped so that its timer is gone before the next login attempt. That one must succeed
        // without a box, and an answerer still running would hide one that opened.
        BoxAnswerer answer;
        login.GetOkButton()->click();
        QCOMPARE(answer.prompts, QStringList{Text(20100)});
    }
    QVERIFY(login.isVisible());
    QCOMPARE(login.GetUserCombo()->currentText(), QStringLiteral("admin"));
    QVERIFY(users.GetCurrentUser().empty());
    // A refused name must not enter the history. This works because no earlier test has logged in
    // through a dialog; an unused slot may be present as an empty string, so both forms are
    // accepted.
    QVERIFY(login.GetUserCombo()->GetEntries().empty() || login.GetUserCombo()->GetEntries()[0].isEmpty());

    login.GetPasswordEdit()->setText(QStringLiteral("739152"));
    // Return in the password field has to log in just as the OK button does.
    QTest::keyClick(login.GetPasswordEdit(), Qt::Key_Return);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(users.GetCurrentUser(), std::string("admin"));
    // An accepted name goes to the front of the history.
    QCOMPARE(login.GetUserCombo()->GetEntries().at(0), QStringLiteral("admin"));

    // Before any account is stored, the built-in administrator is offered.
    CUserMgr fresh(scratch_.toStdString() + "users-none", "739152");
    CDlgLogin first(&fresh);
    first.show();
    QCOMPARE(first.GetUserCombo()->currentText(), QStringLiteral("admin"));
    first.reject();
}

void ShellDialogTest::loginHistoryIsSortedAndNeverFillsThePassword()
{
    const auto owner = AdminAndDriver("users-history");
    CUserMgr& users = *owner;
    QVERIFY(users.AddUser("zhang", "z1"));
    // No user is logged in when the dialog opens, as at program start.
    users.SetCurrentUser("");
    {
        // The names go in as zhang, admin, driver, so the newest is driver. The block ends the
        // first dialog's life, and the second one has to get the names from the stored history.
        CDlgLogin first(&users);
        first.GetUserCombo()->AddToMRU(QStringLiteral("zhang"));
        first.GetUserCombo()->AddToMRU(QStringLiteral("admin"));
        first.GetUserCombo()->AddToMRU(QStringLiteral("driver"));
    }
    CDlgLogin login(&users);
    login.show();
    // Sorted, the list is admin, driver, zhang, and its first name is preselected. In order of use
    // it would have been driver.
    QCOMPARE(login.GetUserCombo()->currentText(), QStringLiteral("admin"));
    QVERIFY(login.GetPasswordEdit()->text().isEmpty());
    // focusWidget() tells which child has the focus within the dialog even if the window is not
    // active, so this does not depend on the platform activating it.
    QCOMPARE(login.focusWidget(), static_cast<QWidget*>(login.GetPasswordEdit()));
    login.reject();
    QCOMPARE(login.result(), int(QDialog::Rejected));
}

void ShellDialogTest::nonAdministratorCannotReachTheUserManager()
{
    CUserMgr users(scratch_.toStdString() + "users-rights", "739152");
    QVERIFY(users.Login("admin", "739152"));
    users.SetCurrentUser("admin");
    QVERIFY(users.AddUser("driver", "d1"));
    users.SetCurrentUser("driver");

    CDlgUserMgr manager(&users);
    // exec() has to refuse by itself. Nothing here would close the dialog if it did open, so the
    // test would hang instead of failing at once.
    QCOMPARE(manager.exec(), int(QDialog::Rejected));
    QVERIFY(!manager.isVisible());
    CDlgUserInfo info(&users);
    QCOMPARE(info.exec(), int(QDialog::Rejected));

    // Even the dialog's own commands check the rights.
    manager.FillUserList();
    manager.GetList()->setCurrentItem(manager.GetList()->topLevelItem(0));    // admin
    manager.OnDelete();
    QCOMPARE(users.GetUsers().size(), size_t(2));
}

void ShellDialogTest::userManagerDeletesOthersButNotTheCurrentUser()
{
    const auto owner = AdminAndDriver("users-delete");
    CUserMgr& users = *owner;
    QCOMPARE(users.GetUsers(), (std::vector<std::string>{"admin", "driver"}));
    CDlgUserMgr manager(&users);
    manager.show();
    QCOMPARE(manager.windowTitle(), Text(20106));
    QCOMPARE(manager.GetButton(CDlgUserMgr::kAddId)->GetText(), Text(20110));
    QCOMPARE(manager.GetList()->topLevelItemCount(), 2);
    // Showing the manager selects the first row, so the OnDelete that follows aims at admin
    // without a click.
    QCOMPARE(manager.GetList()->currentItem()->text(0), QStringLiteral("admin"));

    {
        BoxAnswerer answer;
        manager.OnDelete();     // the administrator is logged in: not deleted, and told why
        QCOMPARE(answer.prompts, QStringList{Text(20123)});
    }
    QCOMPARE(users.GetUsers().size(), size_t(2));
    manager.GetList()->setCurrentItem(manager.GetList()->topLevelItem(1));
    {
        // Cancel leaves the account in place; the same command, answered with OK further down,
        // deletes it. Between them the two runs show that the answer decides.
        BoxAnswerer answer([](CDlgMsgTip* box) { box->GetButton(CDlgMsgTip::kCancelId)->click(); });
        manager.OnDelete();
        QCOMPARE(answer.prompts, QStringList{Text(20114).arg("driver")});     // the question names the user
        QVERIFY(answer.prompts.front().contains(QStringLiteral("driver")));
    }
    QCOMPARE(users.GetUsers().size(), size_t(2));
    {
        BoxAnswerer answer;
        manager.OnDelete();
    }
    QCOMPARE(users.GetUsers(), std::vector<std::string>{"admin"});
    QCOMPARE(manager.GetList()->topLevelItemCount(), 1);

    // Add: the user dialog stores the account, and the list shows it.
    {
        // Two timers work side by side here. The first reacts to message boxes, the other to the
        // user dialog, so each ignores the window meant for the other while they are nested.
        BoxAnswerer confirm;
        QTimer fill;
        fill.setInterval(5);
        QObject::connect(&fill, &QTimer::timeout, [&] {
            auto* info = qobject_cast<CDlgUserInfo*>(QApplication::activeModalWidget());
            if (!info || !info->isVisible())
                return;
            // Stopped so that the form is filled in and accepted once.
            fill.stop();
            info->GetNameEdit()->setText(QStringLiteral("bus 12"));
            info->GetPasswordEdit()->setText(QStringLiteral("b1"));
            info->GetConfirmEdit()->setText(QStringLiteral("b1"));
            // Returns only after the box that reports success has been answered by the other
            // timer, whose events are still delivered in the box's own loop.
            info->accept();
        });
        fill.start();
        // In the manager accept() means Add: it opens the user dialog and blocks until that
        // closes, and the manager's list is still in use afterwards.
        manager.accept();
        QCOMPARE(confirm.prompts, QStringList{Text(20109)});
    }
    QCOMPARE(manager.GetList()->topLevelItemCount(), 2);
    QCOMPARE(manager.GetList()->topLevelItem(1)->text(0), QStringLiteral("bus 12"));
    QVERIFY(users.Login("bus 12", "b1"));

    // With no row selected, neither command has an account to work on. Each must say so, which
    // gives the same prompt twice, once for OnModify and once for OnDelete.
    manager.GetList()->clearSelection();
    BoxAnswerer answer;
    manager.OnModify();
    manager.OnDelete();
    QCOMPARE(answer.prompts, (QStringList{Text(20108), Text(20108)}));
}

void ShellDialogTest::userDialogChecksItsEntries()
{
    CUserMgr users(scratch_.toStdString() + "users-info", "739152");
    QVERIFY(users.Login("admin", "739152"));
    users.SetCurrentUser("admin");
    CDlgUserInfo info(&users);
    info.SetMode(CDlgUserInfo::kModeChange);
    // The password handed over must not show up in the dialog: its field is checked to be empty
    // below.
    info.SetUser(QStringLiteral("admin"), QStringLiteral("ignored"));
    info.show();
    QCOMPARE(info.windowTitle(), Text(20105));
    QVERIFY(!info.GetNameEdit()->isEnabled());
    QCOMPARE(info.GetNameEdit()->text(), QStringLiteral("admin"));
    QVERIFY(info.GetPasswordEdit()->text().isEmpty());
    // An empty password and a missing confirmation get the same text. The last pair differs only
    // in the case of one letter, "Secret" against "secret", so the comparison must be
    // case-sensitive.
    struct Case {
        const char *password, *confirm;
        int textId;
    } cases[] = {{"", "", 20100}, {"abc", "", 20100}, {"Secret", "secret", 20107}};
    for (const Case& c : cases) {
        info.GetPasswordEdit()->setText(QString::fromLatin1(c.password));
        info.GetConfirmEdit()->setText(QString::fromLatin1(c.confirm));
        // A new answerer in each round, so that prompts holds what this round caused and nothing
        // from the one before.
        BoxAnswerer answer;
        info.accept();
        QCOMPARE(answer.prompts, QStringList{Text(c.textId)});
        QVERIFY(info.isVisible());
    }
    info.GetPasswordEdit()->setText(QStringLiteral("Secret"));
    info.GetConfirmEdit()->setText(QStringLiteral("Secret"));
    BoxAnswerer answer;
    info.accept();
    QCOMPARE(answer.prompts, QStringList{Text(20109)});
    QCOMPARE(info.result(), int(QDialog::Accepted));
    // The stored password is checked through the account manager itself, beyond the dialog's own
    // report of success.
    QVERIFY(users.Login("admin", "Secret"));
}

// "Add" with the name of an account that exists, the administrator's
// included: refused with a message naming it, and nothing changes.
void ShellDialogTest::userDialogRefusesANameThatExists()
{
    const auto owner = AdminAndDriver("users-exists");
    CUserMgr& users = *owner;
    CDlgUserInfo info(&users);
    info.SetMode(CDlgUserInfo::kModeAdd);
    info.show();
    for (const QString& name : {QStringLiteral("admin"), QStringLiteral("driver")}) {
        info.GetNameEdit()->setText(name);
        info.GetPasswordEdit()->setText(QStringLiteral("taken-over"));
        info.GetConfirmEdit()->setText(QStringLiteral("taken-over"));
        BoxAnswerer answer;
        info.accept();
        QCOMPARE(answer.prompts, QStringList{Text(20122).arg(name)});
        // The dialog stays open after a refusal, which is why the next name can be entered in the
        // same one.
        QVERIFY(info.isVisible());
    }
    // The old passwords still work and the one tried does not, so the refused Add overwrote
    // neither account.
    QVERIFY(users.Login("admin", "739152"));
    QVERIFY(users.Login("driver", "d1"));
    QVERIFY(!users.Login("admin", "taken-over"));
}

// An accounts file that is there but damaged: the login names it and where
// it is, the built-in password does not open it, and it stays as it was.
void ShellDialogTest::loginNamesADamagedAccountsFile()
{
    const std::string path = scratch_.toStdString() + "users-damaged";
    // The temporary manager is destroyed at the end of this statement, so the file is complete and
    // no object is using it when it is read and altered below.
    QCOMPARE(AdminAndDriver("users-damaged")->GetUsers(), (std::vector<std::string>{"admin", "driver"}));
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The replacement has the same six characters but for an "i" turned into an "h", so the file
    // keeps its length and its layout. Only the administrator's entry is hit, which is why driver
    // can still log in below.
    text.replace(text.find("admin\t"), 6, "admhn\t");      // one flipped byte
    // The unnamed stream closes at the end of the statement, so the altered text is on disk before
    // the next manager opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    CUserMgr users(path, "739152");
    CDlgLogin login(&users);
    login.show();
    const QString notice = TextNamingFile(20121, path);
    QVERIFY(login.GetNoticeLabel()->isVisible());
    QCOMPARE(login.GetNoticeLabel()->text(), notice);
    // Plain text keeps a path that contains characters such as "<" or "&" from being read as
    // markup.
    QCOMPARE(login.GetNoticeLabel()->textFormat(), Qt::PlainText);
    login.GetUserCombo()->setEditText(QStringLiteral("admin"));
    login.GetPasswordEdit()->setText(QStringLiteral("739152"));
    {
        BoxAnswerer answer;
        login.GetOkButton()->click();
        QCOMPARE(answer.prompts, QStringList{notice});
    }
    QVERIFY(login.isVisible());
    QVERIFY(users.GetCurrentUser().empty());
    std::ifstream in(path, std::ios::binary);
    // Compared byte for byte after the failed login: neither opening the file nor refusing the
    // password may rewrite it, since that would destroy what can still be recovered.
    QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), text);

    // The accounts that can be read still log in.
    login.GetUserCombo()->setEditText(QStringLiteral("driver"));
    login.GetPasswordEdit()->setText(QStringLiteral("d1"));
    login.GetOkButton()->click();
    QCOMPARE(login.result(), int(QDialog::Accepted));

    // A sound file shows no notice.
    CUserMgr fresh(scratch_.toStdString() + "users-sound", "739152");
    CDlgLogin sound(&fresh);
    sound.show();
    QVERIFY(!sound.GetNoticeLabel()->isVisible());
}

// A settings file past a sane size serves its defaults and is named at once,
// where the user first looks.
void ShellDialogTest::loginNamesADamagedSettingsFile()
{
    const std::string bin = TRAMVUE_BIN_DIR "/";
    const std::string ini = scratch_.toStdString() + "config/Player.ini";
    // Releasing the instance is what forces a fresh read of the file. The new instance knows no
    // folders, so they are set again before Load.
    const auto reload = [&] {
        CSetting::ReleaseInstance();
        CSetting* setting = CSetting::GetInstance();
        setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
        setting->Load({"tramvue"});
        return setting;
    };
    // A valid section followed by 2 << 20 = 2097152 semicolons. The beginning is well formed, so
    // the size is what makes the file count as damaged.
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[VIDEO]\nWNDNUM=3\n" << std::string(2 << 20, ';');
    QVERIFY(reload()->IsFileDamaged());
    // The file says 3. Getting 2, the default, shows that not even the readable beginning of a
    // damaged file is used.
    QCOMPARE(CSetting::GetInstance()->GetWndNum(), 2);
    {
        CUserMgr users(scratch_.toStdString() + "users-settings", "739152");
        CDlgLogin login(&users);
        login.show();
        QVERIFY(login.GetNoticeLabel()->isVisible());
        QCOMPARE(login.GetNoticeLabel()->text(), TextNamingFile(10690, ini));
    }
    // "[VIDEO]" and "WNDNUM=3" with their line ends are 8 + 9 = 17 bytes, so the whole file is 17
    // + 2097152 = 2097169 bytes long.
    QCOMPARE(GetFileSize64(ini), int64_t(17 + (2 << 20)));     // never rewritten
    // A file that is no settings file at all is named the same way; with a
    // damaged accounts file too, every line of both notices shows, above the buttons.
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << "[VIDEO]\nWNDNUM=3\n\x01\x02\xFF\n";
    QVERIFY(reload()->IsFileDamaged());
    // The long name makes the path wrap in the notice, so that the height checks below deal with
    // more lines than the two texts alone would need.
    const std::string folder = scratch_.toStdString() + "a folder whose name is longer than one line of the notice/";
    QVERIFY(CreateFolderTree(folder));
    const std::string accounts = folder + "users";
    std::ofstream(accounts, std::ios::binary | std::ios::trunc) << "not an account\n";
    {
        CUserMgr users(accounts, "739152");
        CDlgLogin login(&users);
        login.show();
        const QLabel* notice = login.GetNoticeLabel();
        QVERIFY(notice->isVisible());
        // The accounts notice comes first, then the one about the settings, with a line end
        // between them.
        QCOMPARE(notice->text(), TextNamingFile(20121, accounts) + "\n" + TextNamingFile(10690, ini));
        // heightForWidth gives the height the wrapped text needs at the label's present width. A
        // smaller label would cut off the last lines.
        QVERIFY(notice->height() >= notice->heightForWidth(notice->width()));
        QVERIFY(notice->geometry().bottom() < login.GetOkButton()->geometry().top());
        QVERIFY(login.GetOkButton()->geometry().bottom() < login.height());
    }

    // Removing the file has two uses: it shows that a missing settings file is not taken for a
    // damaged one, and the reload gives the tests that follow sound settings again.
    QVERIFY(std::remove(ini.c_str()) == 0);
    QVERIFY(!reload()->IsFileDamaged());
    CUserMgr users(scratch_.toStdString() + "users-settings", "739152");
    CDlgLogin login(&users);
    login.show();
    QVERIFY(!login.GetNoticeLabel()->isVisible());
}

// Another copy of the program added and deleted accounts and logged names
// in after this copy read them: the user manager and the login list what the
// files hold when they are shown, and a login keeps the other copy's names.
void ShellDialogTest::listsShowWhatAnotherCopyChanged()
{
    const std::string file = scratch_.toStdString() + "users-copies";
    const auto users = AdminAndDriver("users-copies");
    // A second manager on the same file plays the other running copy. The two objects share
    // nothing but what is on disk.
    CUserMgr other(file, "739152");
    other.SetCurrentUser("admin");
    // Logs in through a whole dialog, not through CUserMgr, because the dialog is what writes the
    // login history. No answerer runs here, so it has to be called with valid accounts: a refusal
    // would open a box that nobody closes.
    const auto otherLogsIn = [&](const char* name, const char* password) {
        CDlgLogin otherLogin(&other);
        otherLogin.GetUserCombo()->setEditText(QString::fromLatin1(name));
        otherLogin.GetPasswordEdit()->setText(QString::fromLatin1(password));
        otherLogin.GetOkButton()->click();
        return otherLogin.result() == QDialog::Accepted;
    };
    CDlgLogin login(users.get());       // made before the other copy's changes
    QVERIFY(other.AddUser("bob", "b1"));
    QVERIFY(other.AddUser("carol", "c1"));
    QVERIFY(other.DeleteUser("driver"));
    QVERIFY(otherLogsIn("bob", "b1"));

    CDlgUserMgr manager(users.get());
    manager.show();
    QStringList listed;
    for (int i = 0; i < manager.GetList()->topLevelItemCount(); ++i)
        listed << manager.GetList()->topLevelItem(i)->text(0);
    QCOMPARE(listed, (QStringList{"admin", "bob", "carol"}));

    login.show();
    // The dialog was built before bob existed, so the list must be brought up to date when it is
    // shown and not just in the constructor.
    QVERIFY(login.GetUserCombo()->findText(QStringLiteral("bob")) >= 0);
    QVERIFY(otherLogsIn("carol", "c1"));        // while this login is open
    login.GetUserCombo()->setEditText(QStringLiteral("admin"));
    login.GetPasswordEdit()->setText(QStringLiteral("739152"));
    login.GetOkButton()->click();
    QCOMPARE(login.result(), int(QDialog::Accepted));
    // Reads the stored history independently of any dialog. Key and format must match those the
    // login uses, or it would look at another list. Saving on destruction is off, so that this
    // reader cannot write its own copy back.
    CMRUComboBox history;
    history.SetProfilePath(login.GetUserCombo()->GetProfilePath());
    history.SetMRURegKey(QStringLiteral("Player-User"));
    history.SetMRUValueFormat(QStringLiteral("#%d"));
    history.SetAutoSaveOnDestroy(false);
    QVERIFY(history.LoadMRU());
    // Loads again at each call, since the dialogs change the stored list in between. It takes the
    // first three entries, so at least three must be stored.
    const auto newest = [&] {
        history.LoadMRU();
        return std::vector<QString>(history.GetEntries().begin(), history.GetEntries().begin() + 3);
    };
    // Newest first: admin has just logged in, carol did while this login was open, bob before it
    // was shown. Had the dialog written back the list it read when shown, carol would be lost.
    QCOMPARE(newest(), (std::vector<QString>{"admin", "carol", "bob"}));

    // A login closed without logging in writes nothing over the other's names.
    {
        CDlgLogin idle(users.get());
        idle.show();
        QVERIFY(otherLogsIn("bob", "b1"));
        idle.reject();
    }
    // bob moves from third place to the front and the other two keep their order. The idle dialog
    // was opened before that login and must not put the older order back.
    QCOMPARE(newest(), (std::vector<QString>{"bob", "admin", "carol"}));
}

// Another copy of the program deletes an account and adds one while this
// copy's login and user manager are open: a deleted user leaves the login
// history, and each list shows the accounts as they are once an error has
// shown that it was out of date.
void ShellDialogTest::listsDropWhatAnotherCopyDeleted()
{
    const std::string file = scratch_.toStdString() + "users-deleted";
    const auto mine = AdminAndDriver("users-deleted");
    QVERIFY(mine->AddUser("bob", "b1"));
    CUserMgr other(file, "739152");
    other.SetCurrentUser("admin");
    CMRUComboBox history;
    history.SetMRURegKey(QStringLiteral("Player-User"));
    history.SetMRUValueFormat(QStringLiteral("#%d"));
    history.SetAutoSaveOnDestroy(false);
    // Stores the list at each AddToMRU, so that the dialogs made below find the names although
    // this object is still alive.
    history.SetAutoSaveAfterAdd(true);
    // Loaded first, so that the new names are added to what is already stored instead of replacing
    // it.
    history.LoadMRU();
    // Each has logged in on this computer; "ghost" lost its account by hand.
    for (const char* name : {"ghost", "driver", "bob", "admin"})
        history.AddToMRU(QString::fromLatin1(name));
    const auto listed = [](const QComboBox* combo) {
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    };
    // Reloads before searching, because the dialogs under test change the stored history behind
    // this object's back.
    const auto inHistory = [&](const char* name) {
        history.LoadMRU();
        const std::vector<QString>& entries = history.GetEntries();
        return std::find(entries.begin(), entries.end(), QString::fromLatin1(name)) != entries.end();
    };

    // Only names that can log in are offered.
    CUserMgr loginUsers(file, "739152");
    CDlgLogin login(&loginUsers);
    login.show();
    // "ghost" is in the history but has no account, so it is left out. The rest comes out sorted,
    // not in the order of use.
    QCOMPARE(listed(login.GetUserCombo()), (QStringList{"admin", "bob", "driver"}));
    CDlgUserMgr manager(mine.get());
    manager.show();

    // The other copy's user manager deletes bob.
    {
        CDlgUserMgr otherManager(&other);
        otherManager.show();
        // first() needs a match, so the row must exist: this manager was just opened and lists the
        // file as it stands.
        otherManager.GetList()->setCurrentItem(otherManager.GetList()->findItems("bob", Qt::MatchExactly).first());
        BoxAnswerer answer;
        otherManager.OnDelete();
        QCOMPARE(answer.prompts, QStringList{Text(20114).arg("bob")});
    }
    // Deleting through the user manager also takes the name out of the stored history. driver is
    // checked as well, to show that only the deleted name went.
    QVERIFY(!inHistory("bob"));
    QVERIFY(inHistory("driver"));

    // This login still lists bob until logging in as bob shows it is gone.
    QVERIFY(login.GetUserCombo()->findText("bob") >= 0);
    login.GetUserCombo()->setEditText(QStringLiteral("bob"));
    login.GetPasswordEdit()->setText(QStringLiteral("b1"));
    {
        BoxAnswerer answer;
        login.GetOkButton()->click();
        QCOMPARE(answer.prompts, QStringList{Text(20100)});
    }
    // The failed login refreshes the list. The prompt itself is the ordinary one for a wrong name
    // or password and does not say that the account is gone.
    QCOMPARE(listed(login.GetUserCombo()), (QStringList{"admin", "driver"}));
    QCOMPARE(login.GetUserCombo()->currentText(), QStringLiteral("bob"));    // what was typed stays
    login.reject();
    CDlgLogin next(&loginUsers);
    next.show();
    QCOMPARE(listed(next.GetUserCombo()), (QStringList{"admin", "driver"}));
    next.reject();

    // The other copy deletes driver and adds carol; this user manager,
    // opened before, learns it when changing driver's password fails.
    QVERIFY(other.DeleteUser("driver"));
    QVERIFY(other.AddUser("carol", "c1"));
    QCOMPARE(manager.GetList()->topLevelItemCount(), 3);    // admin, bob, driver as they were
    manager.GetList()->setCurrentItem(manager.GetList()->findItems("driver", Qt::MatchExactly).first());
    QStringList prompts;
    QTimer change;
    change.setInterval(5);
    // Runs inside the event loop of the user dialog that OnModify opens below, which is the only
    // place from which that dialog can be filled in.
    QObject::connect(&change, &QTimer::timeout, [&] {
        auto* info = qobject_cast<CDlgUserInfo*>(QApplication::activeModalWidget());
        if (!info || !info->isVisible())
            return;
        change.stop();
        info->GetPasswordEdit()->setText(QStringLiteral("d2"));
        info->GetConfirmEdit()->setText(QStringLiteral("d2"));
        // Has a timer of its own, which fires in the box's event loop while this handler is still
        // waiting in accept(). Its prompts are copied out because it ends with the handler.
        BoxAnswerer answer;
        info->accept();         // the box is answered within
        prompts = answer.prompts;
        // Without this the user dialog would stay modal and OnModify would not return.
        info->reject();         // the dialog stayed open: the user gives up
    });
    change.start();
    manager.OnModify();
    QCOMPARE(prompts, QStringList{Text(20125).arg("driver")});
    QStringList names;
    for (int i = 0; i < manager.GetList()->topLevelItemCount(); ++i)
        names << manager.GetList()->topLevelItem(i)->text(0);
    // The failed change alone brought the list up to date: both deleted accounts are gone and
    // carol, added meanwhile, is there.
    QCOMPARE(names, (QStringList{"admin", "carol"}));
}

namespace {

// Lines of the width a notice has, as the text engine breaks a word-wrapped text.
QStringList WrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    // QTextLayout works on a single paragraph, so the text is split at its line ends and each part
    // is laid out separately.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine gives an invalid line once the paragraph is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what breaks the text. The start and length of the line are
            // meaningful only after it.
            line.setLineWidth(width);
            // The blank at which a line was broken belongs to that line, so it is trimmed off.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

}  // namespace

// A path in a notice starts a line of its own and is broken only when it
// does not fit in one: never after its first "/" because the text before it
// filled the line.
void ShellDialogTest::pathInANoticeStaysOnALineOfItsOwn()
{
    const std::string path = scratch_.toStdString() + "config/Player.ini";
    for (int id : {10690, 10691, 20121, 20124}) {
        const QString text = TextNamingFile(id, path);
        QVERIFY(text.contains(QString::fromStdString(path)));
        // The login's notice and a message box are both wider than this.
        for (int width : {300, 380}) {
            const QStringList lines = WrappedLines(text, GetGlobalFont().GetNormalFont(), width);
            // One test covers both rules: a line that starts with the complete path shows that the
            // path begins a line and that it was not broken. This needs a path short enough for
            // the narrowest width tried.
            const bool whole = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(QString::fromStdString(path));
            });
            QVERIFY2(whole, qPrintable(QStringLiteral("%1 at %2: %3").arg(id).arg(width).arg(lines.join(" | "))));
        }
    }
}

// Every message box, the exit question among them, names the program in its title bar.
void ShellDialogTest::messageBoxesNameTheProgram()
{
    // Otherwise two empty strings would make the title comparison below pass.
    QVERIFY(!Text(10005).isEmpty());
    QString title;
    // The title has to be taken while the box is open, because ShowMessageBoxText returns nothing
    // but the button pressed.
    BoxAnswerer answer([&](CDlgMsgTip* box) {
        title = box->windowTitle();
        box->GetButton(CDlgMsgTip::kCancelId)->click();
    });
    QCOMPARE(ShowMessageBoxText(11113, MB_OKCANCEL), int(IDCANCEL));
    QCOMPARE(title, Text(10005));
}

void ShellDialogTest::loginOpensInTheMiddleOfTheScreen()
{
    CUserMgr users(scratch_.toStdString() + "users-place", "739152");
    CDlgLogin login(&users);
    login.show();
    // The place is measured once the window is on the screen, when its frame is known.
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    const QRect screen = login.screen()->availableGeometry();
    const QPoint offset = login.frameGeometry().center() - screen.center();
    // QRect::center() rounds, so exact equality cannot be asked for. A screen 800 wide has its
    // center at 399, while a dialog 301 wide placed at 250 has it at 400, which is one off
    // although it is centered.
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1, %2 from the middle").arg(offset.x()).arg(offset.y())));
    login.reject();
}

void ShellDialogTest::messageBoxResultsByButtonAndKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    // "ok" stands for the first button, which returns IDYES in the Yes/No types. Closing gives
    // IDCANCEL where there is a Cancel button, else IDNO, and IDOK if OK is all there is. Space
    // gives the default result even when the key goes to the Cancel button. Further bits in the
    // type, as in MB_YESNO | 0x30, must not change the result.
    const struct {
        int type;
        const char* action;
        int result;
    } rows[] = {
        {MB_OK, "ok", IDOK}, {MB_OK, "close", IDOK}, {MB_OK, "enter", IDOK}, {MB_OK, "space", IDOK},
        {MB_OKCANCEL, "ok", IDOK}, {MB_OKCANCEL, "cancel", IDCANCEL}, {MB_OKCANCEL, "close", IDCANCEL},
        {MB_OKCANCEL, "enter", IDOK}, {MB_OKCANCEL, "space", IDOK}, {MB_OKCANCEL, "space on cancel", IDOK},
        {MB_YESNOCANCEL, "ok", IDYES}, {MB_YESNOCANCEL, "no", IDNO}, {MB_YESNOCANCEL, "cancel", IDCANCEL},
        {MB_YESNOCANCEL, "enter", IDYES}, {MB_YESNO, "close", IDNO}, {MB_YESNO | 0x30, "ok", IDYES},
        {MB_RETRYCANCEL, "close", IDCANCEL},
    };
    for (const auto& row : rows)
        QTest::addRow("type %d %s", row.type, row.action) << row.type << QString::fromLatin1(row.action)
                                                           << row.result;
}

void ShellDialogTest::messageBoxResultsByButtonAndKey()
{
    QFETCH(int, type);
    QFETCH(QString, action);
    QFETCH(int, result);
    // Opened with show() and not exec(), so the call does not block and the key or click can be
    // sent straight from here without an answerer.
    CDlgMsgTip box(type);
    box.SetTexts(QStringLiteral("prompt"), QString());
    box.show();
    if (action == "ok")
        box.GetButton(CDlgMsgTip::kOkId)->click();
    else if (action == "cancel")
        box.GetButton(CDlgMsgTip::kCancelId)->click();
    else if (action == "no")
        box.GetButton(CDlgMsgTip::kNoId)->click();
    else if (action == "close")
        box.GetCaptionBar()->GetCloseButton()->click();
    else if (action == "enter")
        QTest::keyClick(&box, Qt::Key_Return);
    else if (action == "space")
        QTest::keyClick(&box, Qt::Key_Space);
    else if (action == "space on cancel")
        QTest::keyClick(box.GetButton(CDlgMsgTip::kCancelId), Qt::Key_Space);
    // This also catches an action name that none of the branches knows, since the box would then
    // still be open.
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), result);
}

void ShellDialogTest::messageBoxCaptionsByType()
{
    const struct {
        int type;
        std::vector<int> shown;
        std::vector<int> captions;
    } rows[] = {
        {MB_OK, {CDlgMsgTip::kOkId}, {10001}},
        {MB_OKCANCEL, {CDlgMsgTip::kOkId, CDlgMsgTip::kCancelId}, {10001, 10003}},
        {MB_YESNOCANCEL, {CDlgMsgTip::kOkId, CDlgMsgTip::kNoId, CDlgMsgTip::kCancelId}, {11117, 11118, 10003}},
    };
    for (const auto& row : rows) {
        CDlgMsgTip box(row.type);
        box.SetTexts(QString(), QString());     // a missing text: the buttons keep their places
        box.show();
        int visible = 0;
        // All three buttons are counted, so a button that should be hidden shows up as a wrong
        // total even though only the expected captions are compared.
        for (int id : {CDlgMsgTip::kOkId, CDlgMsgTip::kCancelId, CDlgMsgTip::kNoId})
            visible += box.GetButton(id)->isVisible() ? 1 : 0;
        QCOMPARE(visible, int(row.shown.size()));
        for (size_t i = 0; i < row.shown.size(); ++i)
            QCOMPARE(box.GetButton(row.shown[i])->GetText(), Text(row.captions[i]));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: the gap between the
        // buttons and the lower edge is 12 pixels.
        const QRect ok = box.GetButton(CDlgMsgTip::kOkId)->geometry();
        QCOMPARE(ok.bottom() + 1, box.height() - 12);
        if (row.type == MB_OK)
            QVERIFY(qAbs(ok.center().x() - box.width() / 2) <= 1);
        else
            QVERIFY(ok.right() < box.GetButton(row.shown[1])->geometry().left());
        box.reject();
    }
}

void ShellDialogTest::countdownBoxPressesItsDefaultButton()
{
    // The result differs with the flags, so running out of time is not simply a yes: it stands for
    // whatever the default button of that type returns.
    const struct {
        unsigned flags;
        int result;
    } rows[] = {{0x40, QDialog::Accepted}, {0x31, QDialog::Rejected}, {0x24, IDNO}};
    for (const auto& row : rows) {
        CDlgMsg box;
        box.SetType(row.flags);
        box.SetText(QStringLiteral("first line\nsecond line"));
        box.show();
        QVERIFY(box.width() >= 250 && box.height() >= 150);
        // Taken before the first tick, while the caption does not yet carry the seconds left.
        const QString caption = box.GetDefaultButton()->GetText();
        // Ticks are called directly, so the test does not wait for real seconds.
        box.OnCountdownTick();
        QCOMPARE(box.GetDefaultButton()->GetText(), caption + QStringLiteral("(29)"));
        // One tick has already been given, so this brings the total to kCountdownSeconds, at which
        // the box must have pressed its button and closed.
        for (int i = 0; i < CDlgMsg::kCountdownSeconds - 1; ++i)
            box.OnCountdownTick();
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), row.result);
    }
}

void ShellDialogTest::loadingPopupKeepsItsAnimationAndIgnoresKeys()
{
    QWidget owner;
    owner.resize(800, 600);
    CDlgLoading loading(&owner);
    QCOMPARE(loading.GetTextControl()->text(), Text(11119) + QStringLiteral("..."));
    QVERIFY2(loading.GetAnimation()->IsAnimatedGif(), "Theme/loading.gif is an animation");
    loading.Show();
    QVERIFY(loading.IsVisible());
    QVERIFY(loading.GetAnimation()->IsPlaying());
    // Moves the animation on, so that a restart by the second Show would be seen as a change of
    // frame.
    loading.GetAnimation()->AdvanceFrame();
    loading.GetAnimation()->AdvanceFrame();
    const int frame = loading.GetAnimation()->GetCurrentFrame();
    loading.Show();                                 // a second Show does not restart it
    QCOMPARE(loading.GetAnimation()->GetCurrentFrame(), frame);

    // Escape closes an ordinary QDialog and Return presses its default button. This popup has to
    // stay until the program calls Hide.
    QTest::keyClick(&loading, Qt::Key_Escape);
    QTest::keyClick(&loading, Qt::Key_Return);
    QVERIFY(loading.IsVisible());

    loading.Hide();
    QVERIFY(!loading.IsVisible());
    QVERIFY(!loading.GetAnimation()->IsPlaying());
}

void ShellDialogTest::loadingPopupWithoutAnimationShowsItsText()
{
    CSetting* setting = CSetting::GetInstance();
    const std::string bin = TRAMVUE_BIN_DIR "/";
    // Points the theme folder to a place without the animation just while the popup is
    // constructed, which is when it looks for the file.
    setting->SetFolders(bin + "tramvue", scratch_.toStdString() + "empty/", scratch_.toStdString() + "config/");
    CDlgLoading loading;
    // Put back at once, because the settings instance is shared with the tests that follow. That
    // the animation stays hidden after this shows that Show does not look for the file again.
    setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
    loading.Show();
    QVERIFY(loading.IsVisible());
    QVERIFY(loading.GetAnimation()->isHidden());
    QVERIFY(!loading.GetAnimation()->IsPlaying());
    QCOMPARE(loading.GetTextControl()->text(), Text(11119) + QStringLiteral("..."));
    loading.Hide();
}

void ShellDialogTest::capturePopupClickTellsOnlyANotifyWindow()
{
    CDlgCapture capture;
    QCOMPARE(capture.geometry(), QRect(0, 0, 80, 60));
    capture.SetPicture(scratch_ + "missing.bmp");
    QVERIFY(!capture.GetPicture().IsValid());
    capture.show();
    QVERIFY(capture.IsHideTimerActive());
    QTest::mouseClick(&capture, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(capture.isVisible());                   // nobody to tell: it stays
    // Called directly in place of waiting for the timer, which the check above has shown to be
    // running.
    capture.OnHideTimer();
    QVERIFY(!capture.isVisible());

    MessageSink sink;
    capture.SetNotifyWnd(&sink);
    capture.SetTag(7);
    // The same popup is shown again, so hiding it must not have used it up.
    capture.show();
    QTest::mouseClick(&capture, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(!capture.isVisible());
    // The click posts its message instead of delivering it, so nothing has arrived until the queue
    // is emptied. The tag set above comes back as lParam, which lets a receiver tell popups apart.
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.received.size(), size_t(1));
    QCOMPARE(sink.received[0].message, unsigned(WM_CAPTURE_CLICK));
    QCOMPARE(sink.received[0].wParam, WPARAM(1030));
    QCOMPARE(sink.received[0].lParam, LPARAM(7));
}

void ShellDialogTest::aboutBoxShowsItsTexts()
{
    CAboutDlg about;
    about.show();
    QCOMPARE(about.windowTitle(), Text(10201));
    QCOMPARE(about.GetCopyrightLabel()->text(), Text(10203));
    QCOMPARE(about.GetOkButton()->GetText(), Text(10001));
    // The box was opened with show(), so the click can be sent directly and the result read right
    // after it.
    about.GetOkButton()->click();
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void ShellDialogTest::bottomStripAndLanguageList()
{
    CDlgBottom strip;
    strip.resize(100, 40);
    // grab() paints the strip into a picture without showing it. At a height of 40 the first row
    // is 0 and the last is 39, so the two checks below take both ends of a gradient that darkens
    // downwards, with a little room for rounding.
    const QImage picture = strip.grab().toImage();
    QVERIFY(qAbs(QColor(picture.pixel(50, 0)).red() - 227) <= 2);
    QVERIFY(qAbs(QColor(picture.pixel(50, 39)).red() - 177) <= 2);
    QTest::keyClick(&strip, Qt::Key_Escape);

    // The seed Player.ini offers both languages, named in the current one.
    QComboBox combo;
    // An entry from before must be cleared by the fill: with it left in, the count would be 3.
    combo.addItem(QStringLiteral("stale"));
    CSetting::GetInstance()->FillLanguageCombo(&combo);
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(combo.itemText(1), QString::fromUtf8("英文"));
}

void ShellDialogTest::messagesCrossThreadsAndFreeTheirRecords()
{
    // Lives in the main thread, so its events are handled there. The worker only posts and does
    // not touch received, which therefore needs no lock.
    MessageSink sink;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // Goes out of scope at the end of each round, long before delivery, so
            // PostRecordMessage has to copy the bytes and not keep the pointer.
            GpsRecord gps{};
            gps.speed = static_cast<uint16_t>(100 * i);
            PostRecordMessage(&sink, WM_GPS_DATA, &gps, sizeof gps, 1000 + i);
        }
        PostMessage(&sink, WM_SEARCH_DONE, 42, 0);
    });
    // Joined first, so that all four messages are queued when they are delivered in one go. Qt
    // keeps the order of events of equal priority for one receiver.
    worker.join();
    QCoreApplication::sendPostedEvents(&sink);
    QCOMPARE(sink.received.size(), size_t(4));
    // Each record must carry its own values, speeds 0, 100 and 200 with times 1000, 1001 and 1002.
    // A shared buffer would show the last speed three times.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(sink.received[i].message, unsigned(WM_GPS_DATA));
        QCOMPARE(sink.received[i].record.size(), int(sizeof(GpsRecord)));
        QCOMPARE(reinterpret_cast<const GpsRecord*>(sink.received[i].record.data())->speed, uint16_t(100 * i));
        QCOMPARE(sink.received[i].frameTime, int64_t(1000 + i));
    }
    QCOMPARE(sink.received[3].wParam, WPARAM(42));

    // A receiver that is gone before delivery: the event and its copies go with it.
    auto* gone = new MessageSink;
    SensorRecord sensor{};
    QVERIFY(PostRecordMessage(gone, WM_SENSOR_DATA, &sensor, sizeof sensor, 5));
    // Qt drops the events still queued for an object that is destroyed, so the processEvents call
    // after this must find nothing for it.
    delete gone;
    QCoreApplication::processEvents();
    // Without a receiver nothing is queued, and the caller is told by the result.
    QVERIFY(!PostMessage(nullptr, WM_PLAY_END));

    // Delivered before the call returns, in contrast to PostMessage, so the sink can be checked
    // without emptying the queue.
    SendMessage(&sink, WM_REFRESH_OSD);
    QCOMPARE(sink.received.back().message, unsigned(WM_REFRESH_OSD));
}

// Supplies main() with a QApplication. The moc file has to be included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ShellDialogTest)
#include "ShellDialogTest.moc"
