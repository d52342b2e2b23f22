#include "PrintWnd.h"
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
    QPainter painter;
    if (!painter.begin(&printer)) {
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
        wait.Release();
        ReportFailure(printer, QStringLiteral("a page could not be started"));
        return false;
    }
    const bool finished = painter.end();
    wait.Release();
    if (!finished) {
        ReportFailure(printer, QStringLiteral("the document could not be finished"));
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

void CPrintWnd::ReportFailure(const QPrinter& printer, const QString& what)
{
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    const QString reason = FileFailureReason(printer.outputFileName());
    lastError_ = what + QStringLiteral(": ") + target + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + ')');
    QString message = CLanguage::GetInstance()->GetString(11190) + '\n' + target;
    if (!reason.isEmpty())
        message += '\n' + reason;
    if (errorSink_)
        errorSink_(message);
    else
        ShowMessageBox(message, MB_OK, window());
}
