#include "PrintWnd.h"
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include "DlgGetPicture.h"
#include "DlgMsgTip.h"
#include "Language.h"
#include "RegularFile.h"

namespace {

// The wait cursor while the pages are made; gone before any message shows.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    void Release()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

// Why a file cannot be written there, as the system words it; empty when
// nothing in the way can be told.
QString FileFailureReason(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (info.isDir())
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (info.exists() && !info.isWritable())
        return QString::fromLocal8Bit(std::strerror(EACCES));
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    if (access(folder.constData(), W_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// A document printed to a file is made beside the chosen name, in a folder of
// its own, and takes the name only once it is whole: a link someone put at the
// name, or beside it while the document is made, is never written through,
// and a document the disk could not take leaves the old file (or nothing) at
// the name. The printer opens its file only by name: it is given one that
// leads to the staged file alone.
class StagedDocument {
public:
    explicit StagedDocument(QPrinter& printer) : printer_(printer), target_(printer.outputFileName()) {}
    ~StagedDocument() { Restore(); }
    StagedDocument(const StagedDocument&) = delete;
    StagedDocument& operator=(const StagedDocument&) = delete;

    // The printer writes to the staged file; false (errno set) when none can
    // be made beside the chosen name. A printer without a file needs none.
    bool Begin()
    {
        if (target_.isEmpty())
            return true;
        if (const int error = file_.Begin(QFile::encodeName(target_).toStdString(), 0666)) {
            errno = error;
            return false;
        }
        staged_ = true;
        printer_.setOutputFileName(QFile::decodeName(file_.ReachableName().c_str()));
        return true;
    }
    // The printer names the chosen file again (for what is shown of a failure).
    void Restore()
    {
        if (staged_)
            printer_.setOutputFileName(target_);
    }
    // The whole document at the chosen name; false (errno set) when it is not
    // whole or cannot take the name, which then holds what it held before.
    bool Commit()
    {
        if (!staged_)
            return true;
        Restore();
        if (!Whole())
            return false;
        if (const int error = file_.Commit()) {
            errno = error;
            return false;
        }
        return true;
    }

private:
    // The PDF writer reports no failed write: a document is whole when it
    // ends with its end-of-file mark, as every finished PDF does.
    bool Whole() const
    {
        const int fd = file_.Descriptor();
        char tail[64] = {};
        struct stat st {};
        ssize_t got = -1;
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            const off_t from = st.st_size > off_t(sizeof(tail)) ? st.st_size - off_t(sizeof(tail)) : 0;
            got = ::pread(fd, tail, sizeof(tail), from);
        }
        const QByteArray end = QByteArray(tail, got > 0 ? int(got) : 0).trimmed();
        if (!end.endsWith("%%EOF")) {
            errno = ENOSPC;
            return false;
        }
        return true;
    }

    QPrinter& printer_;
    const QString target_;
    CStagedFile file_;
    bool staged_ = false;
};

}  // namespace

CPrintWnd::CPrintWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(kControlId));
    hide();
}

CPrintWnd::~CPrintWnd() = default;

bool CPrintWnd::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Print"));
    if (chooser_)
        return chooser_(printer) && PrintTo(printer);
    QPrintDialog dialog(&printer, window());
    // Every page always prints (how many is known only once the printer's
    // page is); a PDF file stays a choice beside the printers.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return PrintTo(printer);
}

bool CPrintWnd::PrintTo(QPrinter& printer)
{
    lastError_.clear();
    printer.setDocName(QStringLiteral("Print"));
    printer.setResolution(kPrinterResolution);

    WaitCursor wait;
    StagedDocument document(printer);
    if (!document.Begin()) {
        const int error = errno;
        wait.Release();
        ReportFailure(printer, QStringLiteral("the document could not be started"), error);
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        document.Restore();
        wait.Release();
        ReportFailure(printer, QStringLiteral("the document could not be started"));
        return false;
    }
    OnBeginPrinting(printer);
    const QRect drawRect(0, 0, printer.width(), printer.height());
    bool pagesMade = true;
    const int pageCount = GetPageCount(painter, drawRect);
    for (int page = 1; page <= pageCount; ++page) {
        if (page > 1 && !printer.newPage()) {
            pagesMade = false;
            break;
        }
        OnPrint(page, painter, drawRect);
    }
    OnEndPrinting();
    if (!pagesMade) {
        printer.abort();
        painter.end();
        document.Restore();
        wait.Release();
        ReportFailure(printer, QStringLiteral("a page could not be started"));
        return false;
    }
    const bool finished = painter.end();
    const bool kept = finished && document.Commit();
    const int keptError = errno;
    document.Restore();
    wait.Release();
    if (!finished) {
        ReportFailure(printer, QStringLiteral("the document could not be finished"));
        return false;
    }
    if (!kept) {
        ReportFailure(printer, QStringLiteral("the document could not be written whole"), keptError);
        return false;
    }
    return true;
}

void CPrintWnd::OnBeginPrinting(const QPrinter& printer)
{
    printerDpi_[0] = printer.logicalDpiX();
    printerDpi_[1] = printer.logicalDpiY();
    screenDpi_[0] = logicalDpiX();
    screenDpi_[1] = logicalDpiY();
    // The screen's 9-pixel text, scaled to the printer.
    font_ = QFont(QStringLiteral("Times New Roman"));
    font_.setPixelSize(std::max(1, int(double(printerDpi_[0]) / screenDpi_[0] * 9.0)));
    font_.setWeight(QFont::Normal);
}

int CPrintWnd::GetPageCount(QPainter& painter, const QRect& drawRect) const
{
    return owner_ ? owner_->GetPageCount(painter, drawRect, XScale(), YScale()) : 1;
}

void CPrintWnd::OnPrint(int page, QPainter& painter, const QRect& drawRect)
{
    DrawPage(page, painter, drawRect, XScale(), YScale());
}

void CPrintWnd::DrawPage(int page, QPainter& painter, const QRect& drawRect, double xScale, double yScale)
{
    if (owner_)
        owner_->DrawPage(page, painter, drawRect, xScale, yScale);
}

void CPrintWnd::OnEndPrinting()
{
    font_ = QFont();
}

void CPrintWnd::ReportFailure(const QPrinter& printer, const QString& what, int error)
{
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    const QString reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                      : FileFailureReason(printer.outputFileName());
    lastError_ = what + QStringLiteral(": ") + target + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + ')');
    QString message = CLanguage::GetInstance()->GetString(11190) + '\n' + target;
    if (!reason.isEmpty())
        message += '\n' + reason;
    if (errorSink_)
        errorSink_(message);
    else
        ShowMessageBox(message, MB_OK, window());
}
