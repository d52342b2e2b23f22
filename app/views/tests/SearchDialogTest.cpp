// The search-condition dialogs on the offscreen platform: disks and day
// folders, the checks made on OK, the I/O rows and their "all" row.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include "DlgMsgTip.h"
#include "DlgSearchAlarm.h"
#include "DlgSearchFile.h"
#include "DlgSearchFileList.h"
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"

namespace {

// Answers every message box that opens with OK and keeps its prompt.
class BoxAnswerer : public QObject {
public:
    // accept() may open a modal box whose event loop blocks the caller; the timer still fires
    // inside that loop, so an answerer made beforehand can press OK and let accept() return.
    BoxAnswerer()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<CDlgMsgTip*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            prompts << box->GetText();
            box->GetButton(CDlgMsgTip::kOkId)->click();
        });
        timer_.start();
    }
    QStringList prompts;

private:
    QTimer timer_;
};

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

QStringList RowTexts(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

// The caller passes the number of I/O rows, which leaves out the "all" row behind them.
int CheckedRows(const QTreeWidget* list, int rows)
{
    int checked = 0;
    for (int i = 0; i < rows; ++i)
        checked += list->topLevelItem(i)->checkState(0) == Qt::Checked;
    return checked;
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase first and
// cleanupTestCase last, so each test finds the scratch folders and loaded settings. The last test
// leaves the Chinese texts loaded.
class SearchDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void disksAndDayFoldersAreListedSortedWithTheirDefaults();
    void okChecksTheDiskAndTheTimeRange();
    void ioRowsTakeTheFolderNamesWithinTheirFields();
    void ioNameCountIsLimitedToTheRoom();
    void allRowChecksAndIsClearedByOneRow();
    void eventSearchDialogKeepsItsChoice();
    void eventSearchDialogSpeaksTheInterfacesLanguage();

private:
    // A dialog over two disk folders of the scratch folder, set up as the main window does.
    void MakeDialog(CDlgSearchFile& dialog, int count, const int checks[] = nullptr);
    QString scratch_;
};

void SearchDialogTest::initTestCase()
{
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/tramvue-search-dialog-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + QLatin1Char('/');
    // Set before the settings load, so lookups through these variables reach the scratch folder
    // and not the user's own.
    qputenv("XDG_CONFIG_HOME", (scratch_ + "config").toUtf8());
    qputenv("HOME", (scratch_ + "home").toUtf8());
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
    setting->Load({"tramvue"});
    // An empty text here would mean that no language was loaded, and the message checks below
    // could then match empty prompts.
    QVERIFY(!Text(11108).isEmpty());
    QDir root(scratch_);
    for (const char* folder : {"diskA", "diskB/2011-03-27", "diskB/2011-03-26", "diskB/misc"})
        QVERIFY(root.mkpath(QString::fromLatin1(folder)));
}

void SearchDialogTest::cleanupTestCase()
{
    QDir(scratch_).removeRecursively();
}

void SearchDialogTest::MakeDialog(CDlgSearchFile& dialog, int count, const int checks[])
{
    // Given in reverse to show the sorting. The setters come before OnInitDialog, so that the
    // dialog is initialised with their values.
    dialog.SetDriveList({scratch_ + "diskB", scratch_ + "diskA"});
    const QDate today = QDate::currentDate();
    dialog.SetTimeRange(QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(0, 0, 1)),
                        QDateTime(today, QTime(23, 59, 59)));
    // Empty names make the rows fall back to their I/O_n texts.
    QString names[CDlgSearchFile::kMaxIoNames];
    int none[CDlgSearchFile::kMaxIoNames] = {};
    dialog.SetIoNames(names, checks ? checks : none, count);
    dialog.OnInitDialog();
}

void SearchDialogTest::disksAndDayFoldersAreListedSortedWithTheirDefaults()
{
    CDlgSearchFile dialog;
    MakeDialog(dialog, 12);
    QComboBox* disk = dialog.GetDiskBox();
    QCOMPARE(disk->count(), 2);
    QCOMPARE(disk->itemText(0), scratch_ + "diskA");
    QCOMPARE(disk->currentText(), scratch_ + "diskB");       // the last disk is chosen
    QComboBox* days = dialog.GetDayFolderBox();
    QCOMPARE(days->count(), 2);                               // "misc" is no day folder
    QCOMPARE(days->itemText(0), QStringLiteral("2011-03-26"));
    // The defaults differ: the last disk, but the first day folder after sorting.
    QCOMPARE(days->currentText(), QStringLiteral("2011-03-26"));
    QCOMPARE(dialog.windowTitle(), Text(11104));

    // Choosing the other disk, which has no day folders, empties the list.
    disk->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the test
    // sends it to make the dialog reload the days.
    emit disk->activated(0);
    QCOMPARE(days->count(), 0);
}

void SearchDialogTest::okChecksTheDiskAndTheTimeRange()
{
    const QDate day = QDate::currentDate();
    // Disk texts are trimmed and trailing slashes dropped before the day folder is added, so
    // "diskB//" gives diskB/2011-03-26. Equal times pass, 10:00 to 10:00, while an end one second
    // earlier brings message 11092. A blank and a missing disk share message 11108.
    const struct {
        const char* name;
        QString disk;
        QTime start, end;
        int message;            // 0: accepted
        QString path;
    } cases[] = {
        {"typed double slash", scratch_ + "diskB//", QTime(0, 0, 1), QTime(23, 59, 59), 0,
         scratch_ + "diskB/2011-03-26"},
        {"spaces around", "  " + scratch_ + "diskB  ", QTime(10, 0), QTime(10, 0), 0, scratch_ + "diskB/2011-03-26"},
        {"start after end", scratch_ + "diskB", QTime(10, 0), QTime(9, 59, 59), 11092, QString()},
        {"empty disk", QStringLiteral("   "), QTime(0, 0), QTime(1, 0), 11108, QString()},
        {"missing disk", scratch_ + "nodisk", QTime(0, 0), QTime(1, 0), 11108, QString()},
    };
    for (const auto& c : cases) {
        CDlgSearchFile dialog;
        MakeDialog(dialog, 12);
        dialog.GetDiskBox()->setEditText(c.disk);
        dialog.GetStartEdit()->setDateTime(QDateTime(day, c.start));
        dialog.GetEndEdit()->setDateTime(QDateTime(day, c.end));
        // -1 is neither Accepted nor Rejected, so a refused OK that closed the dialog with either
        // result would show.
        dialog.setResult(-1);
        // Must exist before accept(), or a message box would hold the test with nobody to answer
        // it.
        BoxAnswerer answerer;
        dialog.accept();
        if (c.message == 0) {
            QVERIFY2(answerer.prompts.isEmpty(), c.name);
            QVERIFY2(dialog.result() == QDialog::Accepted, c.name);
            QCOMPARE(dialog.GetSearchPath(), c.path);
        } else {
            QVERIFY2(answerer.prompts == QStringList{Text(c.message)}, c.name);
            QVERIFY2(dialog.result() == -1, c.name);           // the dialog stays open
        }
    }
}

void SearchDialogTest::ioRowsTakeTheFolderNamesWithinTheirFields()
{
    // With no names from the folder the rows read I/O_1 ... I/O_12.
    {
        CDlgSearchFile dialog;
        MakeDialog(dialog, 12);
        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QStringLiteral("I/O_%1").arg(i);
        expected << Text(10019);
        QCOMPARE(RowTexts(dialog.GetIoList()), expected);
    }
    // Names from the folder; a full 20-byte field has no terminating zero.
    std::string askedFolder;
    CDlgSearchFile dialog;
    // Set before MakeDialog, which already triggers the request for the names of the chosen day
    // folder.
    dialog.SetOwner([&](const std::string& folder, IoNames& names) {
        askedFolder = folder;
        std::memset(names.names, 'x', sizeof names.names);        // every field full
        // Five bytes include the terminator; the x bytes behind it must not show in the row.
        std::memcpy(names.names[0], "Door", 5);
        std::memset(names.names[2], 0, sizeof names.names[2]);   // empty: a default name
        // Two characters of three bytes each and the terminator make 7.
        std::memcpy(names.names[3], "\xe5\x88\xb9\xe8\xbd\xa6", 7);   // UTF-8 "brake"
        names.count = 12;
        return true;
    });
    MakeDialog(dialog, 12);
    QCOMPARE(QString::fromStdString(askedFolder), scratch_ + "diskB/2011-03-26");
    const QStringList rows = RowTexts(dialog.GetIoList());
    QCOMPARE(rows.size(), 13);
    QCOMPARE(rows[0], QStringLiteral("Door"));
    QCOMPARE(rows[1], QString(20, QChar('x')));
    QCOMPARE(rows[2], QStringLiteral("I/O_3"));
    QCOMPARE(rows[3], QString::fromUtf8("\xe5\x88\xb9\xe8\xbd\xa6"));
    // The field behind this one is full too, so reading past 20 bytes would show as a longer text.
    QCOMPARE(rows[4], QString(20, QChar('x')));
    QCOMPARE(rows[11], QString(20, QChar('x')));
    QCOMPARE(rows[12], Text(10019));
}

void SearchDialogTest::ioNameCountIsLimitedToTheRoom()
{
    // Counts above 12 are cut to 12 and negative ones become 0; the arrays below hold 40 entries,
    // so even the count 40 is backed by real data.
    const struct { int given, kept; } cases[] = {{12, 12}, {40, 12}, {3, 3}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        QString names[40];
        int checks[40];
        for (int i = 0; i < 40; ++i) {
            names[i] = QStringLiteral("N%1").arg(i);
            checks[i] = 1;
        }
        CDlgSearchFile dialog;
        dialog.SetDriveList({});
        dialog.SetIoNames(names, checks, c.given);
        dialog.OnInitDialog();
        QCOMPARE(dialog.GetIoNameCount(), c.kept);
        QCOMPARE(dialog.GetIoList()->topLevelItemCount(), c.kept + 1);
        int out[CDlgSearchFile::kMaxIoNames] = {};
        dialog.GetIoChecks(out);
        // out starts as zeros, so a one written beyond the kept rows would raise the count. The
        // cast gives QCOMPARE two operands of one type.
        QCOMPARE(std::count(out, out + CDlgSearchFile::kMaxIoNames, 1), static_cast<long>(c.kept));
    }
}

void SearchDialogTest::allRowChecksAndIsClearedByOneRow()
{
    CDlgSearchFile dialog;
    MakeDialog(dialog, 12);
    QTreeWidget* list = dialog.GetIoList();
    QTreeWidgetItem* all = list->topLevelItem(12);
    QCOMPARE(CheckedRows(list, 12), 0);

    all->setCheckState(0, Qt::Checked);
    QCOMPARE(CheckedRows(list, 12), 12);
    // Clearing one row clears the "all" row but must leave the other eleven checked; clearing the
    // "all" row itself, further down, clears all twelve. The dialog has to tell these two causes
    // apart.
    list->topLevelItem(4)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(all->checkState(0), Qt::Unchecked);
    QCOMPARE(CheckedRows(list, 12), 11);

    all->setCheckState(0, Qt::Checked);
    QCOMPARE(CheckedRows(list, 12), 12);
    all->setCheckState(0, Qt::Unchecked);
    QCOMPARE(CheckedRows(list, 12), 0);

    // Rows stored as all checked start with the "all" row checked, and OK keeps the states.
    int checks[12];
    std::fill(checks, checks + 12, 1);
    CDlgSearchFile stored;
    MakeDialog(stored, 12, checks);
    QCOMPARE(stored.GetIoList()->topLevelItem(12)->checkState(0), Qt::Checked);
    stored.GetIoList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // No answerer is needed: the disk exists and the range from MakeDialog is in order, so no box
    // opens.
    stored.accept();
    int out[12] = {};
    stored.GetIoChecks(out);
    QCOMPARE(out[0], 0);
    QCOMPARE(std::count(out, out + 12, 1), 11L);
}

void SearchDialogTest::eventSearchDialogKeepsItsChoice()
{
    {
        CDlgSearchAlarm dialog;
        dialog.OnInitDialog();
        // An emptied combo box has index -1, which GetEventType passes on.
        dialog.GetTypeBox()->clear();
        dialog.accept();
        QCOMPARE(dialog.GetEventType(), -1);            // no selection
    }
    CDlgSearchAlarm dialog;
    const QString names[8] = {"h", "g", "f", "e", "d", "c", "b", "a"};
    dialog.SetDateAndTypes(QStringLiteral("2011-04-20"), names);
    dialog.OnInitDialog();
    QCOMPARE(dialog.GetDateLabel()->text(), QStringLiteral("2011-04-20"));
    QCOMPARE(dialog.GetTypeBox()->count(), 8);
    QCOMPARE(dialog.GetTypeBox()->currentText(), QStringLiteral("a"));
    // The event type is the index in the box, and it must still be readable after accept().
    dialog.GetTypeBox()->setCurrentIndex(3);
    dialog.accept();
    QCOMPARE(dialog.GetEventType(), 3);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    CDlgSearchFileList results;
    // Controls carry their numeric id as object name, which is how findChild reaches them.
    QVERIFY(results.findChild<QTreeWidget*>(QString::number(CDlgSearchFileList::kListId)));
}

void SearchDialogTest::eventSearchDialogSpeaksTheInterfacesLanguage()
{
    const std::string bin = TRAMVUE_BIN_DIR "/";
    // The dialog has its texts as soon as it is built, so each language is loaded first. Chinese
    // must stay last: the comparisons after the loop use its texts.
    for (const char* language : {"english", "chinese"}) {
        CLanguage::GetInstance()->Load(bin + "language/" + language);
        CDlgSearchAlarm dialog;
        QCOMPARE(dialog.windowTitle(), Text(CDlgSearchAlarm::kTitleText));
        QVERIFY(!dialog.windowTitle().isEmpty() && dialog.windowTitle() != QStringLiteral("Dialog"));
        const struct {
            int id;
            int textId;
        } labels[] = {{1085, CDlgSearchAlarm::kDateText}, {1086, CDlgSearchAlarm::kTypeText},
                      {1087, CDlgSearchAlarm::kStartText}, {1088, CDlgSearchAlarm::kEndText}};
        for (const auto& label : labels) {
            auto* shown = dialog.findChild<QLabel*>(QString::number(label.id));
            // QVERIFY returns from the test when the label is not found, ahead of the dereference
            // below.
            QVERIFY(shown);
            QCOMPARE(shown->text(), Text(label.textId));
            QVERIFY(!shown->text().isEmpty());
        }
        QStringList buttons;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            buttons << button->text();
        // Comparing the whole list fixes the order, search before cancel, and rules out a third
        // button.
        QCOMPARE(buttons, (QStringList{Text(CDlgSearchAlarm::kSearchText), Text(CDlgSearchAlarm::kCancelText)}));
    }
    // The template's own Chinese captions are the Chinese language texts.
    QCOMPARE(Text(CDlgSearchAlarm::kTypeText), QStringLiteral("事件类型"));
    QCOMPARE(Text(CDlgSearchAlarm::kSearchText), QStringLiteral("查询"));
}

// Creates the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(SearchDialogTest)
#include "SearchDialogTest.moc"
