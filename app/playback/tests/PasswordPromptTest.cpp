// The password prompt of protected recordings on the offscreen platform:
// "Remember the password" decides whether a password reaches the disk, and a
// prompt after a wrong password says that it was wrong.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QTest>
#include <cstring>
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

private:
    QStringList answers_;
    QPointer<CDlgPassword> answered_;
    QTimer timer_;
};

}  // namespace

class PasswordPromptTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void clearedBoxKeepsThePasswordForThisRunOnly();
    void promptAfterAWrongPasswordSaysItWasWrong();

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
        CDlgPassword prompt;
        prompt.show();
        prompt.GetSaveCheck()->setChecked(remember);
        prompt.GetPasswordEdit()->setText(QString::fromLatin1(password));
        prompt.GetOkButton()->click();
        return prompt.result() == QDialog::Accepted;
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
    // Stands in for the engine: only "right" opens the recording.
    const auto open = [&opens](const PasswordEntry* list, int count) {
        ++opens;
        for (int i = 0; i < count; ++i)
            if (std::strcmp(list[i].text, "right") == 0)
                return 0;
        return 2;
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

QTEST_MAIN(PasswordPromptTest)
#include "PasswordPromptTest.moc"
