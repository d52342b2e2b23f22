// The recent-names combo box: its history rules, its profile file and the
// names shown in its list; the skinned combo box's face.
#include <QTemporaryDir>
#include <QTest>
#include "ComboBoxes.h"
#include "IniFile.h"

namespace {

QStringList ListedItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

}  // namespace

class ComboTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sameNameInOtherCaseKeepsOneEntry();
    void tenNewestAreKeptNewestFirst();
    void namesAreStoredAndShownAsTyped();
    void namesReadBackAsAdded();
    void savingAnEmptyListDeletesTheSection();
    void removedNameLeavesTheListAsTheProfileHoldsIt();
    void parametersAreChecked();
    void maximumSizeKeepsTheNewest();
    void skinFaceShowsTheText();

private:
    std::unique_ptr<CMRUComboBox> MakeCombo();
    QTemporaryDir folder_;
    std::string profile_;
};

void ComboTest::init()
{
    profile_ = folder_.filePath("Tramvue.ini").toStdString();
    QFile::remove(QString::fromStdString(profile_));
}

std::unique_ptr<CMRUComboBox> ComboTest::MakeCombo()
{
    auto combo = std::make_unique<CMRUComboBox>();
    combo->setEditable(true);
    combo->SetProfilePath(profile_);
    combo->SetMRURegKey(QStringLiteral("Player-User"));
    combo->SetMRUValueFormat(QStringLiteral("#%d"));
    combo->SetAutoRefreshAfterAdd(true);
    combo->SetAutoSaveAfterAdd(true);
    combo->LoadMRU();
    combo->RefreshCtrl();
    return combo;
}

void ComboTest::sameNameInOtherCaseKeepsOneEntry()
{
    auto combo = MakeCombo();
    combo->AddToMRU(QStringLiteral("admin"));
    combo->AddToMRU(QStringLiteral("operator"));
    combo->AddToMRU(QStringLiteral("Admin"));
    QCOMPARE(ListedItems(*combo), QStringList({"Admin", "operator"}));
    QCOMPARE(IniGetString(profile_, "Player-User", "#1", ""), std::string("Admin"));
    QCOMPARE(IniGetString(profile_, "Player-User", "#2", ""), std::string("operator"));
    QCOMPARE(IniGetString(profile_, "Player-User", "#3", "none"), std::string("none"));
}

void ComboTest::tenNewestAreKeptNewestFirst()
{
    {
        auto combo = MakeCombo();
        for (int i = 1; i <= 11; ++i)
            combo->AddToMRU(QStringLiteral("user%1").arg(i));
        QCOMPARE(combo->count(), 10);
        QCOMPARE(combo->itemText(0), QStringLiteral("user11"));
        QCOMPARE(combo->itemText(9), QStringLiteral("user2"));
    }
    // A new combo reads the same list back.
    auto again = MakeCombo();
    QCOMPARE(again->count(), 10);
    QCOMPARE(again->itemText(0), QStringLiteral("user11"));
    QCOMPARE(IniGetString(profile_, "player-user", "#1", ""), std::string("user11"));
    QCOMPARE(IniGetString(profile_, "Player-User", "#10", ""), std::string("user2"));
    // Re-adding an old name moves it up without dropping another.
    again->AddToMRU(QStringLiteral("USER5"));
    QCOMPARE(again->count(), 10);
    QCOMPARE(again->itemText(0), QStringLiteral("USER5"));
}

void ComboTest::namesAreStoredAndShownAsTyped()
{
    auto combo = MakeCombo();
    combo->AddToMRU(QStringLiteral("depot\\driver"));
    combo->AddToMRU(QStringLiteral("ad"));
    combo->AddToMRU(QStringLiteral("admin"));
    // No folder is put in front of a name, and a name that begins another still shows.
    QCOMPARE(IniGetString(profile_, "Player-User", "#3", ""), std::string("depot\\driver"));
    QCOMPARE(ListedItems(*combo), QStringList({"admin", "ad", "depot\\driver"}));
    combo->setEditText(QStringLiteral("typing"));
    combo->RefreshCtrl();
    QCOMPARE(combo->currentText(), QStringLiteral("typing"));
}

// A list read anew holds every name as it was added: quotes and blanks that
// a profile read takes off come back, and a name that no line of the
// profile can keep (a control byte) is not saved, costing the other names
// nothing.
void ComboTest::namesReadBackAsAdded()
{
    {
        // Saved as a whole, as the list is when it goes.
        auto combo = MakeCombo();
        combo->SetAutoSaveAfterAdd(false);
        for (const char* name : {"\"quoted\"", "'single'", "  padded  ", "bad\x1bname", "plain"})
            combo->AddToMRU(QString::fromUtf8(name));
        QCOMPARE(combo->itemText(1), QStringLiteral("bad\x1bname"));    // shown while this list lasts
        QVERIFY(combo->SaveMRU());
    }
    CIniFile file;
    QVERIFY(file.Load(profile_));
    auto again = MakeCombo();
    QCOMPARE(ListedItems(*again), QStringList({"plain", "  padded  ", "'single'", "\"quoted\""}));
}

void ComboTest::savingAnEmptyListDeletesTheSection()
{
    IniWriteString(profile_, "Player-User", "#1", "old");
    IniWriteString(profile_, "Other", "key", "kept");
    auto combo = MakeCombo();
    QCOMPARE(combo->count(), 1);
    combo->ClearMRU();
    QVERIFY(combo->SaveMRU());
    CIniFile file;
    QVERIFY(file.Load(profile_));
    const auto sections = file.GetSectionNames();
    QVERIFY(std::find(sections.begin(), sections.end(), "Player-User") == sections.end());
    QCOMPARE(file.GetString("Other", "key", ""), std::string("kept"));
}

// A name taken out goes from the list as the profile holds it then: the
// names another copy of the program added since this list was read stay,
// and only the name as given goes.
void ComboTest::removedNameLeavesTheListAsTheProfileHoldsIt()
{
    auto mine = MakeCombo();
    mine->AddToMRU(QStringLiteral("admin"));
    mine->AddToMRU(QStringLiteral("bob"));
    auto other = MakeCombo();
    other->AddToMRU(QStringLiteral("carol"));
    QVERIFY(mine->RemoveFromMRU(QStringLiteral("BOB")));       // names of accounts count their case
    QCOMPARE(ListedItems(*MakeCombo()), QStringList({"carol", "bob", "admin"}));
    QVERIFY(mine->RemoveFromMRU(QStringLiteral("bob")));
    QCOMPARE(ListedItems(*mine), QStringList({"carol", "admin"}));
    QCOMPARE(ListedItems(*MakeCombo()), QStringList({"carol", "admin"}));
    QCOMPARE(IniGetString(profile_, "Player-User", "#3", "none"), std::string("none"));
    QVERIFY(mine->RemoveFromMRU(QStringLiteral("nobody")));
    QCOMPARE(ListedItems(*MakeCombo()), QStringList({"carol", "admin"}));
}

void ComboTest::parametersAreChecked()
{
    CMRUComboBox combo;
    combo.SetAutoSaveOnDestroy(false);
    combo.SetProfilePath(profile_);
    QVERIFY(!combo.VerifyMRUParams());
    QVERIFY(!combo.SaveMRU());
    QVERIFY(!combo.AddToMRU(QStringLiteral("x")));
    QVERIFY(combo.SetMRUValueFormat(QStringLiteral("#%d")));
    QVERIFY(!combo.SetMRUValueFormat(QStringLiteral("#")));
    QCOMPARE(combo.GetMRUValueFormat(), QStringLiteral("#%d"));
    combo.SetMRURegKey(QStringLiteral("Player-User"));
    QVERIFY(combo.VerifyMRUParams());
    QCOMPARE(combo.SetMaxMRUSize(0), -1);
    QCOMPARE(combo.SetMaxMRUSize(5), 0);       // no list existed before
    QCOMPARE(combo.SetMaxMRUSize(3), 5);
    QCOMPARE(combo.SetAutoSaveAfterAdd(true), false);
    QCOMPARE(combo.SetAutoSaveAfterAdd(false), true);
}

void ComboTest::maximumSizeKeepsTheNewest()
{
    auto combo = MakeCombo();
    for (const char* name : {"a", "b", "c", "d"})
        combo->AddToMRU(QString::fromLatin1(name));
    QCOMPARE(combo->SetMaxMRUSize(2), 10);
    combo->RefreshCtrl();
    QCOMPARE(ListedItems(*combo), QStringList({"d", "c"}));
    combo->RemoveMRUEntry(0);
    combo->RemoveMRUEntry(7);
    combo->RefreshCtrl();
    QCOMPARE(ListedItems(*combo), QStringList({"c"}));
}

void ComboTest::skinFaceShowsTheText()
{
    QTemporaryDir images;
    QImage piece(4, 22, QImage::Format_RGB32);
    piece.fill(qRgb(0, 0, 255));
    piece.save(images.filePath("left.bmp"));
    piece.save(images.filePath("right.bmp"));
    piece.fill(qRgb(0, 255, 0));
    piece.save(images.filePath("mid.bmp"));
    CSkinComboBox combo;
    combo.resize(120, 22);
    combo.addItem(QStringLiteral("Station"));
    combo.SetBitmaps(images.filePath("left.bmp"), images.filePath("right.bmp"), images.filePath("mid.bmp"));
    QImage shot = combo.grab().toImage();
    QCOMPARE(shot.pixel(1, 10) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
    QCOMPARE(shot.pixel(60, 0) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
    QCOMPARE(shot.pixel(110, 5) & 0xFFFFFF, qRgb(0xFB, 0xFA, 0xFB) & 0xFFFFFF);
    combo.setEnabled(false);
    shot = combo.grab().toImage();
    QCOMPARE(shot.pixel(110, 5) & 0xFFFFFF, qRgb(0xD4, 0xD0, 0xC8) & 0xFFFFFF);
}

QTEST_MAIN(ComboTest)
#include "ComboTest.moc"
