// The password prompt of protected recordings on the offscreen platform:
// "Remember the password" decides whether a password reaches the disk, only
// a password that opened the recording is saved, and a prompt after a wrong
// password says that it was wrong.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <cstring>
#include <functional>
#include <optional>
#include "DlgPassword.h"
#include "Language.h"
#include "PathUtil.h"
#include "Setting.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

std::vector<std::string> Texts(const std::vector<PasswordEntry>& list)
{
    std::vector<std::string> texts;
    for (const PasswordEntry& entry : list)
        texts.emplace_back(entry.text, strnlen(entry.text, sizeof entry.text));
    return texts;
}

// Answers each prompt that opens with the next password (Cancel once they are
// used up), noting the notice it showed.
class Answerer : public QObject {
public:
    explicit Answerer(QStringList answers) : answers_(std::move(answers))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* prompt = qobject_cast<CDlgPassword*>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible() || prompt == answered_)
                return;
            answered_ = prompt;
            notices << prompt->GetNoticeLabel()->text();
            if (remember)
                prompt->GetSaveCheck()->setChecked(*remember);
            if (answers_.isEmpty()) {
                prompt->GetCancelButton()->click();
                return;
            }
            prompt->GetPasswordEdit()->setText(answers_.takeFirst());
            prompt->GetOkButton()->click();
        });
        timer_.start(5);
    }
    QStringList notices;
    // How the user leaves "Remember the password" (unset: as it starts).
    std::optional<bool> remember;

private:
    QStringList answers_;
    QPointer<CDlgPassword> answered_;
    QTimer timer_;
};

// Stands in for the engine: only the right password opens the recording.
std::function<int(const PasswordEntry*, int)> OpensWith(const char* right)
{
    return [right](const PasswordEntry* list, int count) {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(list[i].text, right) == 0)
                return 0;
        return 2;
    };
}

}  // namespace

class PasswordPromptTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clearedBoxKeepsThePasswordForThisRunOnly();
    void promptAfterAWrongPasswordSaysItWasWrong();
    void onlyAPasswordThatOpenedTheRecordingIsSaved();

private:
    // The saved passwords as the next start of the program reads them.
    std::vector<std::string> SavedAtNextStart() const;
    std::string scratch_;
};

void PasswordPromptTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-prompt-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    qputenv("HOME", QByteArray::fromStdString(scratch_ + "home"));
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(TRAMVUE_BIN_DIR "/tramvue", TRAMVUE_BIN_DIR "/", scratch_ + "config/");
    setting->Load({"tramvue"});
    QVERIFY(!Text(10656).isEmpty());
}

void PasswordPromptTest::cleanupTestCase()
{
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

std::vector<std::string> PasswordPromptTest::SavedAtNextStart() const
{
    CSetting next;
    next.SetFolders(TRAMVUE_BIN_DIR "/tramvue", TRAMVUE_BIN_DIR "/", scratch_ + "config/");
    next.Load({"tramvue"});
    return Texts(next.GetPasswords());
}

void PasswordPromptTest::clearedBoxKeepsThePasswordForThisRunOnly()
{
    CSetting* setting = CSetting::GetInstance();
    setting->ClearPasswords();
    QVERIFY(setting->AddPassword(std::string("remembered")));
    const auto answer = [](const char* password, bool remember) {
        Answerer answerer({QString::fromLatin1(password)});
        answerer.remember = remember;
        return OpenWithPasswordRetry(OpensWith(password)) == 0;
    };

    QVERIFY(answer("this-run-only", false));
    QCOMPARE(Texts(setting->GetPasswords()), (std::vector<std::string>{"remembered", "this-run-only"}));
    const std::string file = setting->GetPasswordFilePath();
    QVERIFY(FileExists(file));
    QCOMPARE(SavedAtNextStart(), std::vector<std::string>{"remembered"});
    QCOMPARE(setting->GetSavePassword(), 0);
    {
        CDlgPassword next;      // the box starts as the user left it
        QVERIFY(!next.GetSaveCheck()->isChecked());
    }

    QVERIFY(answer("kept", true));
    QCOMPARE(Texts(setting->GetPasswords()), (std::vector<std::string>{"remembered", "this-run-only", "kept"}));
    QCOMPARE(SavedAtNextStart(), std::vector<std::string>{"kept"});
    QCOMPARE(setting->GetSavePassword(), 1);
    setting->ClearPasswords();
}

void PasswordPromptTest::promptAfterAWrongPasswordSaysItWasWrong()
{
    CSetting* setting = CSetting::GetInstance();
    setting->ClearPasswords();
    int opens = 0;
    const auto open = [&opens](const PasswordEntry* list, int count) {
        ++opens;
        return OpensWith("right")(list, count);
    };
    {
        Answerer answerer({QStringLiteral("wrong-1"), QStringLiteral("wrong-2"), QStringLiteral("right")});
        QCOMPARE(OpenWithPasswordRetry(open), 0);
        QCOMPARE(answerer.notices, (QStringList{Text(10652), Text(10656), Text(10656)}));
        QCOMPARE(opens, 4);
    }
    {
        // A new open starts afresh: its first prompt is the plain one.
        setting->ClearPasswords();
        Answerer answerer({});
        QCOMPARE(OpenWithPasswordRetry(open), 2);
        QCOMPARE(answerer.notices, QStringList{Text(10652)});
    }
    setting->ClearPasswords();
}

void PasswordPromptTest::onlyAPasswordThatOpenedTheRecordingIsSaved()
{
    CSetting* setting = CSetting::GetInstance();
    // The recording fails for another cause once a password is given.
    int calls = 0;
    const auto failsAfterThePrompt = [&calls](const PasswordEntry*, int) { return ++calls == 1 ? 2 : 1; };
    const struct {
        const char* what;
        QStringList answers;
        std::function<int(const PasswordEntry*, int)> open;
        int result;
        std::vector<std::string> saved;
    } cases[] = {
        {"a slip, then Cancel", {"othr"}, OpensWith("other"), 2, {"good"}},
        {"a slip, then the right one", {"othr", "other"}, OpensWith("other"), 0, {"other"}},
        {"two slips, then the right one", {"othr", "ohter", "other"}, OpensWith("other"), 0, {"other"}},
        {"a password, then a failed open", {"other"}, failsAfterThePrompt, 1, {"good"}},
    };
    for (const auto& c : cases) {
        setting->ClearPasswords();
        QVERIFY(setting->AddPassword(std::string("good")));   // the one saved for other recordings
        setting->SetSavePassword(1);                           // "Remember the password" ticked
        Answerer answerer(c.answers);
        QVERIFY2(OpenWithPasswordRetry(c.open) == c.result, c.what);
        QVERIFY2(SavedAtNextStart() == c.saved, c.what);
        QVERIFY2(setting->HasSavedPassword(), c.what);
    }
    setting->ClearPasswords();
}

QTEST_MAIN(PasswordPromptTest)
#include "PasswordPromptTest.moc"
