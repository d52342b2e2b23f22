// The workbook export checked from the outside: the file is unzipped and its
// sheet and shared-string XML read back.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include "DlgMsgTip.h"
#include "Language.h"
#include "LinkPlanter.h"
#include "SpreadsheetExport.h"
#include <sys/stat.h>

namespace {

// Runs the external unzip tool with -p, which sends one archive member to standard output. A tool
// that cannot start, takes over 30 seconds or exits with an error gives an empty array, so callers
// have to treat empty as a failure.
QByteArray Unzip(const QString& workbook, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns only from the function it stands in. A failed open here marks the running test
// as failed, but the test itself goes on after the call.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    // The file object closes at the end of the function, which flushes the bytes before the caller
    // reads or replaces the file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class SpreadsheetExportTest : public QObject {
    Q_OBJECT
private slots:
    void listLosesItsLastTwoColumns();
    void sheetNamesFollowTheSpreadsheetRules();
    void fileGetsTheWorkbookExtension();
    void workbookHoldsEveryTextAsAString();
    void failedWriteLeavesTheOldFile();
    void newWorkbookFollowsTheUmaskAndAReplacedOneKeepsItsMode();
    void linksPlantedWhileExportingNeverCarryTheWorkbook();
    void changedExtensionAsksBeforeReplacing();
};

void SpreadsheetExportTest::listLosesItsLastTwoColumns()
{
    // The expected count is columns minus two, floored at zero: 5 gives 3 and 2 gives 0, while 1
    // must give 0 and not a negative count.
    const struct { int columns; int exported; } cases[] = {{5, 3}, {3, 1}, {2, 0}, {1, 0}};
    for (const auto& c : cases) {
        QTreeWidget list;
        list.setColumnCount(c.columns);
        QStringList headings;
        for (int i = 0; i < c.columns; ++i)
            headings << QStringLiteral("H%1").arg(i);
        list.setHeaderLabels(headings);
        // The list is the item's parent and deletes it, so the plain new needs no matching delete.
        auto* item = new QTreeWidgetItem(&list);
        for (int i = 0; i < c.columns; ++i)
            item->setText(i, QStringLiteral("v%1").arg(i));
        const SpreadsheetTable table = CSpreadsheetExport::ReadList(&list);
        QCOMPARE(static_cast<int>(table.headings.size()), c.exported);
        // The row is expected even when no column is left, as an empty one.
        QCOMPARE(table.rows.size(), size_t(1));
        QCOMPARE(static_cast<int>(table.rows[0].size()), c.exported);
        // back() on an empty row is undefined, hence the guard. With 5 columns the last exported
        // text is v2, which shows that the columns are dropped from the end.
        if (c.exported > 0)
            QCOMPARE(table.rows[0].back(), QStringLiteral("v%1").arg(c.exported - 1));
    }
}

void SpreadsheetExportTest::sheetNamesFollowTheSpreadsheetRules()
{
    // Forbidden characters become one underscore each, outer apostrophes go, and an empty result
    // falls back to Sheet1. The limit is 31 characters. The case of 30 x's plus 'y fixes the
    // order: cutting 32 characters to 31 leaves a trailing apostrophe, which must still be
    // removed, giving 30 x's.
    const struct { QString in, out; } cases[] = {
        {QStringLiteral("Files"), QStringLiteral("Files")},
        {QStringLiteral("a[b]c:d*e?f/g\\h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("'quoted'"), QStringLiteral("quoted")},
        {QString(), QStringLiteral("Sheet1")},
        {QStringLiteral("''"), QStringLiteral("Sheet1")},
        {QString(40, QChar('x')), QString(31, QChar('x'))},
        {QString(30, QChar('x')) + QStringLiteral("'y"), QString(30, QChar('x'))},
        {QStringLiteral("报警列表"), QStringLiteral("报警列表")},
    };
    for (const auto& c : cases)
        QVERIFY2(CSpreadsheetExport::CleanSheetName(c.in) == c.out, qPrintable(c.in));
}

void SpreadsheetExportTest::fileGetsTheWorkbookExtension()
{
    // An .xls ending is replaced, a missing one is added, and .XLSX counts as correct and keeps
    // its case. In /d.x/list the dot belongs to the folder, so it must not be taken for the start
    // of an extension.
    const struct { QString in, out; } cases[] = {
        {QStringLiteral("/d/list.xls"), QStringLiteral("/d/list.xlsx")},
        {QStringLiteral("/d/list"), QStringLiteral("/d/list.xlsx")},
        {QStringLiteral("/d/list.XLSX"), QStringLiteral("/d/list.XLSX")},
        {QStringLiteral("/d.x/list"), QStringLiteral("/d.x/list.xlsx")},
    };
    for (const auto& c : cases)
        QCOMPARE(CSpreadsheetExport::WithWorkbookExtension(c.in), c.out);
}

void SpreadsheetExportTest::workbookHoldsEveryTextAsAString()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    // The target already exists, so the write below has to replace a file and not just create one.
    WriteAll(path, "an older file");

    SpreadsheetTable table;
    table.headings = {QStringLiteral("Time"), QStringLiteral("Name")};
    // Texts that look like formulas, markup or SQL must come back as the same plain characters.
    // The last row ends in an empty text, which adds no string cell.
    table.rows = {{QStringLiteral("=1+2"), QStringLiteral("it's <a> & \"b\"")},
                  {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("通道1")},
                  {QStringLiteral("'); DROP TABLE S; --"), QString()}};
    QString error;
    QVERIFY2(CSpreadsheetExport::WriteWorkbook(path, QStringLiteral("Alarm [list]"), table, &error),
             qPrintable(error));

    const QByteArray sheet = Unzip(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QByteArray strings = Unzip(path, QStringLiteral("xl/sharedStrings.xml"));
    const QByteArray book = Unzip(path, QStringLiteral("xl/workbook.xml"));
    QVERIFY(!sheet.isEmpty());
    QVERIFY(!strings.isEmpty());
    QVERIFY(!sheet.contains("<f>"));                       // no formula anywhere
    // A cell marked t="s" holds an index into the shared strings, so the texts themselves are
    // looked up in the other XML member.
    QCOMPARE(sheet.count("t=\"s\""), 7);                    // 2 headings + 5 non-empty texts
    // The enclosing > and < make each text match a whole element and not a part of a longer one.
    // The markup characters are expected in escaped form, the double quotes as they are.
    for (const char* text : {"Time", "Name", "=1+2", "it's &lt;a&gt; &amp; \"b\"", "=HYPERLINK(\"http://x\")",
                             "通道1", "'); DROP TABLE S; --"})
        QVERIFY2(strings.contains(QByteArray(">") + text + "<"), text);
    // WriteWorkbook was given the raw name with brackets, so it has to clean the sheet name
    // itself.
    QVERIFY(book.contains("name=\"Alarm _list_\""));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.xlsx")});
}

void SpreadsheetExportTest::failedWriteLeavesTheOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    WriteAll(path, "an older file");

    // The spreadsheet holds at most 32767 characters in a cell.
    SpreadsheetTable table;
    table.headings = {QStringLiteral("Name")};
    // 40000 characters exceed the cell limit, and a valid row comes first, so one bad cell must
    // fail the whole export.
    table.rows = {{QStringLiteral("short")}, {QString(40000, QChar('x'))}};
    QString error;
    QVERIFY(!CSpreadsheetExport::WriteWorkbook(path, QStringLiteral("S"), table, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadAll(path), QByteArray("an older file"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.xlsx")});

    // A folder that does not exist: an error, nothing written.
    const QString missing = dir.filePath(QStringLiteral("none/list.xlsx"));
    QVERIFY(!CSpreadsheetExport::WriteWorkbook(missing, QStringLiteral("S"), table, &error));
    QVERIFY(!QFileInfo::exists(missing));
}

void SpreadsheetExportTest::newWorkbookFollowsTheUmaskAndAReplacedOneKeepsItsMode()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SpreadsheetTable table;
    table.headings = {QStringLiteral("Name")};
    table.rows = {{QStringLiteral("x")}};
    // A failed stat yields 0, which equals none of the expected modes and so fails the comparison.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
    };
    // Each expected mode is 0666 with the umask bits cleared: 027 takes write from the group and
    // everything from others, leaving 0640.
    const struct {
        mode_t umask;
        unsigned mode;
    } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}};
    for (const auto& c : cases) {
        // The umask is formatted in decimal, so 022 gives new18.xlsx, then come new23.xlsx and
        // new63.xlsx. The names differ, so each round creates a new file.
        const QString path = dir.filePath(QStringLiteral("new%1.xlsx").arg(c.umask));
        // The umask belongs to the whole process. It is put back before the checks, because a
        // failing QVERIFY2 returns at once and would leave it changed for later tests.
        const mode_t old = ::umask(c.umask);
        QString error;
        const bool written = CSpreadsheetExport::WriteWorkbook(path, QStringLiteral("S"), table, &error);
        ::umask(old);
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(modeOf(path), c.mode);
    }
    // This is new18.xlsx from the first round. Its mode is set to 0604, which no round above
    // expects, so finding it after the rewrite shows that it was carried over.
    const QString kept = dir.filePath(QStringLiteral("new%1.xlsx").arg(cases[0].umask));
    ::chmod(kept.toLocal8Bit().constData(), 0604);
    QString error;
    QVERIFY(CSpreadsheetExport::WriteWorkbook(kept, QStringLiteral("S"), table, &error));
    QCOMPARE(modeOf(kept), 0604u);
}

// Another user of a shared folder swaps every name that appears there for a
// link to a file (or folder) of the exporting user's elsewhere while
// workbooks are written: the workbook never reaches it, and the chosen name
// holds the old workbook or a whole new one, never a link.
void SpreadsheetExportTest::linksPlantedWhileExportingNeverCarryTheWorkbook()
{
    QTemporaryDir shared, home;
    QVERIFY(shared.isValid() && home.isValid());
    const QString victim = home.filePath(QStringLiteral("notes.txt"));
    WriteAll(victim, "the user's own");
    const QString path = shared.filePath(QStringLiteral("list.xlsx"));
    WriteAll(path, "an older file");
    // Holds the content the name must still have after a failed export; each successful one
    // updates it.
    QByteArray before = ReadAll(path);

    LinkPlanter planter(shared.path().toStdString(), victim.toStdString(), {"list.xlsx"});
    QVERIFY(planter.IsWatching());
    constexpr int kExports = 8;
    int written = 0;
    for (int n = 1; n <= kExports; ++n) {
        SpreadsheetTable table;
        table.headings = {QStringLiteral("Name")};
        for (int row = 0; row < 2000; ++row)
            table.rows.push_back({QStringLiteral("export %1 row %2").arg(n).arg(row)});
        QString error;
        const bool ok = CSpreadsheetExport::WriteWorkbook(path, QStringLiteral("S"), table, &error);
        const QString what = QStringLiteral("export %1: %2").arg(n).arg(error);
        // An export may fail while names are being swapped, but it must then report an error.
        QVERIFY2(ok || !error.isEmpty(), qPrintable(what));
        QVERIFY2(!QFileInfo(path).isSymLink(), qPrintable(what));
        if (ok) {
            ++written;
            before = ReadAll(path);
            const QByteArray strings = Unzip(path, QStringLiteral("xl/sharedStrings.xml"));
            // Row 1999 is the last one and the text carries the round's number, so a truncated
            // workbook or one from an earlier round does not pass.
            QVERIFY2(strings.contains(QStringLiteral("export %1 row 1999").arg(n).toUtf8()), qPrintable(what));
        } else {
            QVERIFY2(ReadAll(path) == before, qPrintable(what));
        }
    }
    QCOMPARE(ReadAll(victim), QByteArray("the user's own"));
    // The listing includes hidden and system entries, so a stray file of any such kind in the home
    // folder shows up beside notes.txt.
    const QStringList homeNames = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(homeNames == QStringList{QStringLiteral("notes.txt")}, qPrintable(homeNames.join(' ')));
    // Without a single swap the checks above would pass without having tested anything.
    QVERIFY(planter.Swaps() > 0);
    qInfo("%d of %d exports written while %d names were swapped for links", written, kExports, planter.Swaps());
}

// Typing "list.xls" where "list.xlsx" exists: the dialog saw no clash, so the
// export asks before the workbook replaces the other file.
void SpreadsheetExportTest::changedExtensionAsksBeforeReplacing()
{
    // Either the load succeeds or the English file is already the current one; both will do.
    QVERIFY(CLanguage::GetInstance()->Load(TRAMVUE_BIN_DIR "/language/english") == 1 ||
            CLanguage::GetInstance()->GetCurrentFile() == TRAMVUE_BIN_DIR "/language/english");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString workbook = dir.filePath(QStringLiteral("list.xlsx"));
    WriteAll(workbook, "an older file");

    for (const int answer : {CDlgMsgTip::kNoId, CDlgMsgTip::kOkId}) {
        QStringList prompts, offered;
        int dialogs = 0;
        // ChooseSaveFile does not return while its dialogs are open, so the timer answers them
        // from inside their event loops.
        QTimer driver;
        driver.setInterval(5);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* box = qobject_cast<CDlgMsgTip*>(modal)) {
                prompts << box->GetText();
                box->GetButton(answer)->click();
            } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                // The first file dialog gets the .xls name. A later one only has its proposed name
                // recorded and is then rejected, which ends the exchange.
                if (dialogs++ == 0) {
                    files->selectFile(dir.filePath(QStringLiteral("list.xls")));
                    // accept is protected in QFileDialog, so it is invoked by name through the
                    // meta-object.
                    QMetaObject::invokeMethod(files, "accept");
                } else {
                    offered << files->selectedFiles().value(0);
                    files->reject();
                }
            }
        });
        driver.start();
        QString path;
        CSpreadsheetExport exporter;
        const bool chosen = exporter.ChooseSaveFile(path, nullptr);
        driver.stop();
        // One prompt is expected for either answer: after No, the second dialog is cancelled and
        // must not ask again.
        QCOMPARE(prompts.size(), 1);
        QVERIFY2(prompts[0].contains(workbook), qPrintable(prompts[0]));
        if (answer == CDlgMsgTip::kNoId) {
            // No: the dialog opens again on the workbook's name.
            QVERIFY(!chosen);
            QCOMPARE(offered, QStringList{workbook});
        } else {
            QVERIFY(chosen);
            QCOMPARE(path, workbook);
        }
        // Choosing a name writes nothing, even after the user agrees to replace, so the second
        // round starts from the same file.
        QCOMPARE(ReadAll(workbook), QByteArray("an older file"));
    }
    CLanguage::ReleaseInstance();
}

// The tests create widgets, so they need the application object that this macro sets up before
// running the slots.
QTEST_MAIN(SpreadsheetExportTest)
#include "SpreadsheetExportTest.moc"
