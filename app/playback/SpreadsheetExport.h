// Exports the texts of a report list into a new .xlsx workbook: one sheet
// whose first row holds the column headings, then one row per list item.
// Every cell is written as a string, so a text that looks like a formula
// stays the text it was. The workbook is written beside the target under a
// temporary name and renamed over the target only once it is complete.
#pragma once
#include <QString>
#include <string>
#include <vector>

class QTreeWidget;
class QWidget;

// The texts of a list as they go into the sheet.
struct SpreadsheetTable {
    std::vector<QString> headings;
    std::vector<std::vector<QString>> rows;
};

class CSpreadsheetExport {
public:
    // Asks for the file, writes it and says how it went.
    void ExportList(QTreeWidget* list, const QString& sheet);

    // The list's texts; its last two columns are never exported.
    static SpreadsheetTable ReadList(const QTreeWidget* list);
    // A sheet name the spreadsheet accepts: []:*?/\ become '_', no leading
    // or trailing apostrophe, at most 31 characters, "Sheet1" when empty.
    static QString CleanSheetName(const QString& sheet);
    // Writes the workbook to path; false and a reason in error when it could
    // not be written, the file already at path then being left as it was.
    static bool WriteWorkbook(const QString& path, const QString& sheet, const SpreadsheetTable& table,
                              QString* error);
    // The file's path with ".xlsx" as its extension.
    static QString WithWorkbookExtension(const QString& path);
    // Creates the folders of the path (and the path itself unless isFile);
    // true when the path exists afterwards.
    static bool MakeFolders(const QString& path, bool isFile);

    // The save dialog; false when cancelled.
    bool ChooseSaveFile(QString& path, QWidget* parent);

    static constexpr int kTitleText = 35051;
    static constexpr int kFinishedText = 35053;
    static constexpr int kWriteFailedText = 35054;
    static constexpr int kFilterText = 35055;
    static constexpr int kReplaceText = 35056;
};
