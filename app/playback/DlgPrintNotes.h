// The notes dialog that stands beside the report page: one of the report's
// pictures shown large, the user's notes, the print button, and the drawing
// of the printed pages after the first (a title, that picture and the notes,
// on as many pages as the notes need).
#pragma once
#include <QRect>
#include <QString>
#include <vector>
#include "PopupDialog.h"

class CDlgGetPicture;
class CWndImg;
class QPainter;
class QPlainTextEdit;
class QPushButton;

class CDlgPrintNotes : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 139;
    enum ControlId : int { IDC_NOTES = 1075, IDC_PRINT = 1076, IDC_PICTURE = 101 };
    // The longest part of one line that is printed.
    static constexpr int kMaxLineChars = 259;

    explicit CDlgPrintNotes(QWidget* parent = nullptr);
    ~CDlgPrintNotes() override;

    void SetReportPage(CDlgGetPicture* page) { reportPage_ = page; }
    // Freezes the dialog where it stands.
    void SetPlaced() { placed_ = true; }
    bool IsPlaced() const { return placed_; }

    // The tile shows the file when it exists; the path is printed either way.
    void SetPicture(const QString& path);
    const QString& GetPicturePath() const { return picturePath_; }

    // A title in Arial of 80 device units, centred on the page, its top at
    // *y; *y moves below it.
    static void DrawTitle(QPainter& painter, const QRect& page, double xScale, int* y, const QString& text);
    // The notes' pages of the printed report, in the printer's device units:
    // the first (notesPage 0) holds the title, the picture and the first
    // lines; each further page the title and the lines that follow, until
    // every line is printed.
    int GetNotesPageCount(QPainter& painter, const QRect& page, double xScale, double yScale) const;
    void DrawNotesPage(QPainter& painter, const QRect& page, double xScale, double yScale, int notesPage = 0);

    // The notes' lines as the edit shows them (a wrapped line counts as a
    // line), each cut to kMaxLineChars.
    void CollectNotes();
    const std::vector<QString>& GetLines() const { return lines_; }

    void OnPrint();

    QPlainTextEdit* GetNotesEdit() const { return notesEdit_; }
    QPushButton* GetPrintButton() const { return printButton_; }
    CWndImg* GetPictureTile() const { return picture_; }

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int type, int width, int height) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a notes page puts its picture (the first page only) and its lines.
    struct NotesPageFrame {
        QRect picture;
        int left = 0;
        int linesTop = 0;
        int lineStep = 1;
        int lineCount = 0;   // lines that fit above the bottom margin
    };
    NotesPageFrame FrameOf(QPainter& painter, const QRect& page, double xScale, double yScale, int notesPage) const;
    void Layout();

    QPushButton* printButton_ = nullptr;
    QPlainTextEdit* notesEdit_ = nullptr;
    std::vector<QString> lines_;
    CDlgGetPicture* reportPage_ = nullptr;
    bool placed_ = false;
    CWndImg* picture_ = nullptr;
    QString picturePath_;
};
