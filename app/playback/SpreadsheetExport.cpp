/*
 * Saves the texts of a tree list as an .xlsx workbook. ExportList drives the run: the user picks a
 * path, ReadList copies the list into a plain table, and WriteWorkbook fills a staged file through
 * libxlsxwriter and commits it to the path as its last step. A failure comes back as text, which
 * ExportList shows in a message box. The class keeps no state between calls.
 */
#include "SpreadsheetExport.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTreeWidget>
#include <cstring>
#include <xlsxwriter.h>
#include "DlgMsgTip.h"
#include "Language.h"
#include "RegularFile.h"

namespace {

constexpr int kSheetNameMax = 31;

QString LibraryError(const char* what, lxw_error code)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(lxw_strerror(code)));
}

} // namespace

SpreadsheetTable CSpreadsheetExport::ReadList(const QTreeWidget* list)
{
    SpreadsheetTable table;
    if (!list)
        return table;
    // A list of 5 columns exports columns 0 to 2; one with fewer than 2 columns would give a
    // negative count, so it is held at 0.
    const int columns = std::max(0, list->columnCount() - 2);
    const QTreeWidgetItem* header = list->headerItem();
    for (int i = 0; i < columns; ++i)
        table.headings.push_back(header ? header->text(i) : QString());
    // Only top-level items become rows; the children of an item are not visited.
    for (int j = 0; j < list->topLevelItemCount(); ++j) {
        const QTreeWidgetItem* item = list->topLevelItem(j);
        std::vector<QString> row;
        for (int i = 0; i < columns; ++i)
            row.push_back(item->text(i));
        table.rows.push_back(std::move(row));
    }
    return table;
}

QString CSpreadsheetExport::CleanSheetName(const QString& sheet)
{
    QString name;
    for (QChar c : sheet)
        name += QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 ? QChar('_') : c;
    while (name.startsWith('\''))
        name.remove(0, 1);
    // The limit counts characters, so a surrogate pair is never split.
    const std::u32string wide = name.toStdU32String();
    if (static_cast<int>(wide.size()) > kSheetNameMax)
        name = QString::fromStdU32String(wide.substr(0, kSheetNameMax));
    // This has to follow the cut, which can itself leave an apostrophe at the end, as when the
    // 31st character of a longer name is one. Leading ones go before the cut, so they use up none
    // of the 31.
    while (name.endsWith('\''))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

QString CSpreadsheetExport::WithWorkbookExtension(const QString& path)
{
    const QFileInfo info(path);
    // Case does not matter, so "a.XLSX" comes back unchanged and ChooseSaveFile sees the very name
    // the user chose.
    if (info.suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0)
        return path;
    // Only the last suffix and its dot are replaced: "list.old.csv" becomes "list.old.xlsx", and
    // "list" becomes "list.xlsx".
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".xlsx");
}

bool CSpreadsheetExport::MakeFolders(const QString& path, bool isFile)
{
    const QString folder = isFile ? QFileInfo(path).path() : path;
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    // With isFile set this asks about the file, not its folder, so a new file gives false even
    // when the folder was made. ChooseSaveFile ignores the result.
    return QFileInfo::exists(path);
}

bool CSpreadsheetExport::WriteWorkbook(const QString& path, const QString& sheet, const SpreadsheetTable& table,
                                       QString* error)
{
    QString reason;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };

    // The workbook is made beside the chosen name, in a folder of its own, and
    // takes the name only once whole. libxlsxwriter writes only to a name: it
    // is given one that leads to that file alone, whatever anyone puts in a
    // shared folder meanwhile. A new workbook follows the umask, as any new
    // file does; a replaced one keeps its mode.
    CStagedFile staged;
    if (const int code = staged.Begin(QFile::encodeName(path).toStdString(), 0666))
        return fail(QString::fromLocal8Bit(std::strerror(code)));

    lxw_workbook* workbook = workbook_new(staged.ReachableName().c_str());
    if (!workbook)
        return fail(QStringLiteral("the workbook could not be created"));
    const std::string sheetName = CleanSheetName(sheet).toStdString();
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheetName.c_str());
    // From here to workbook_close an error is only noted in result and reason, since returning
    // early would leak the workbook. A failed workbook_add_worksheet gives null and no code of its
    // own; the code set here makes the writing below skip the null sheet.
    lxw_error result = worksheet ? LXW_NO_ERROR : LXW_ERROR_SHEETNAME_ALREADY_USED;
    if (!worksheet)
        reason = LibraryError("sheet", result);

    auto writeRow = [&](lxw_row_t row, const std::vector<QString>& texts) {
        // Stops at the first cell that fails, so reason keeps the first error.
        for (size_t column = 0; column < texts.size() && result == LXW_NO_ERROR; ++column) {
            const std::string text = texts[column].toStdString();
            result = worksheet_write_string(worksheet, row, static_cast<lxw_col_t>(column), text.c_str(), nullptr);
            if (result != LXW_NO_ERROR)
                reason = LibraryError("cell", result);
        }
    };
    if (result == LXW_NO_ERROR)
        writeRow(0, table.headings);
    for (size_t j = 0; j < table.rows.size() && result == LXW_NO_ERROR; ++j) {
        // Row 0 holds the headings, so list row j lands in sheet row j + 1. The last valid sheet
        // row is LXW_ROW_MAX - 1, which leaves room for LXW_ROW_MAX - 1 list rows; a longer list
        // fails as a whole instead of being cut short.
        if (j + 1 > LXW_ROW_MAX - 1) {
            result = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            reason = LibraryError("row", result);
            break;
        }
        writeRow(static_cast<lxw_row_t>(j + 1), table.rows[j]);
    }
    // The workbook is always closed to free it; its file is kept only on success.
    const lxw_error closed = workbook_close(workbook);
    if (result != LXW_NO_ERROR)
        return fail(reason);
    // libxlsxwriter puts the .xlsx file together while closing, so a full disk shows up here even
    // when each cell was accepted.
    if (closed != LXW_NO_ERROR)
        return fail(LibraryError("write", closed));

    if (const int code = staged.Commit())
        return fail(QString::fromLocal8Bit(std::strerror(code)));
    return true;
}

bool CSpreadsheetExport::ChooseSaveFile(QString& path, QWidget* parent)
{
    CLanguage* language = CLanguage::GetInstance();
    QString proposed = QDir::currentPath() + '/' +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xlsx");
    for (;;) {
        QFileDialog dialog(parent, language->GetString(kTitleText), proposed,
                           language->GetString(kFilterText) + QStringLiteral(" (*.xlsx)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString chosen = dialog.selectedFiles().first();
        const QString workbook = WithWorkbookExtension(chosen);
        // The dialog asked about the name as typed; a file under the name
        // actually written was never offered to the user, so ask now.
        if (workbook != chosen && QFileInfo::exists(workbook) &&
            ShowMessageBox(language->GetString(kReplaceText).arg(workbook), MB_YESNO, parent) != IDYES) {
            // The dialog opens again on the name with its extension. If the user now accepts that
            // name, the dialog itself asks about replacing the file, and as workbook equals chosen
            // the question above is not asked twice.
            proposed = workbook;
            continue;
        }
        path = workbook;
        break;
    }
    // The folder must exist before WriteWorkbook runs, because the staged file is made beside the
    // target.
    MakeFolders(path, true);
    return true;
}

void CSpreadsheetExport::ExportList(QTreeWidget* list, const QString& sheet)
{
    if (!list || list->topLevelItemCount() == 0)
        return;
    QString path;
    if (!ChooseSaveFile(path, list->window()))
        return;
    QString error;
    CLanguage* language = CLanguage::GetInstance();
    if (!WriteWorkbook(path, sheet, ReadList(list), &error)) {
        // The arg call with several strings fills the places in one pass, so a "%2" inside the
        // path or a text is not taken for a place to fill.
        ShowMessageBox(QStringLiteral("%1\n%2\n%3").arg(language->GetString(kWriteFailedText), path, error), MB_OK,
                       list->window());
        return;
    }
    ShowMessageBox(QStringLiteral("%1\n%2!").arg(language->GetString(kFinishedText), path), MB_OK, list->window());
}
