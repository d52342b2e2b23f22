// The print window: a hidden child of the report page that runs the print
// dialog and the print job (the report page and its notes' pages), scales the page's screen measures to the
// printer, and shows why a job failed. The pages themselves are drawn by the
// report page.
#pragma once
#include <QFont>
#include <QPrinter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class CDlgGetPicture;
class QPainter;

class CPrintWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 200;
    // The report's measures are given in device units of a 600 dpi printer.
    static constexpr int kPrinterResolution = 600;

    explicit CPrintWnd(QWidget* parent = nullptr);
    ~CPrintWnd() override;

    void SetOwner(CDlgGetPicture* owner) { owner_ = owner; }

    // The print dialog (a printer or a PDF file), then the job. False when the
    // user cancelled or the job failed; a failure has been shown.
    bool Print();
    // The job on a printer set up by the caller (no dialog). False, with the
    // failure shown, when the document or a page could not be made.
    bool PrintTo(QPrinter& printer);

    // Sets up the printer in place of the print dialog (false cancels).
    void SetPrinterChooser(std::function<bool(QPrinter&)> chooser) { chooser_ = std::move(chooser); }
    // Where failures go; by default a message box over the report page.
    void SetErrorSink(std::function<void(const QString&)> sink) { errorSink_ = std::move(sink); }
    const QString& GetLastError() const { return lastError_; }

    // The printer's and the screen's pixels per inch of the last job.
    int GetPrinterDpiX() const { return printerDpi_[0]; }
    int GetScreenDpiX() const { return screenDpi_[0]; }
    // Made when a job begins, for the page's text lines; empty outside a job.
    const QFont& GetFont() const { return font_; }

    // The pages of the job under way: the report page and the notes' pages.
    int GetPageCount(QPainter& painter, const QRect& drawRect) const;

protected:
    void OnBeginPrinting(const QPrinter& printer);
    void OnPrint(int page, QPainter& painter, const QRect& drawRect);
    void DrawPage(int page, QPainter& painter, const QRect& drawRect, double xScale, double yScale);
    void OnEndPrinting();

private:
    // error: the errno of the step that failed, 0 to tell it from the file's place.
    void ReportFailure(const QPrinter& printer, const QString& what, int error = 0);
    double XScale() const { return double(printerDpi_[0]) / screenDpi_[0]; }
    double YScale() const { return double(printerDpi_[1]) / screenDpi_[1]; }

    QFont font_;
    int printerDpi_[2] = {0, 0};
    int screenDpi_[2] = {0, 0};
    CDlgGetPicture* owner_ = nullptr;
    std::function<bool(QPrinter&)> chooser_;
    std::function<void(const QString&)> errorSink_;
    QString lastError_;
};
