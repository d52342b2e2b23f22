/*
 * Lays out a dialog with a picture above an editable text box and a print button, and draws both
 * onto printed pages. Pressing the button copies the box's visible lines into lines_, then asks
 * the report page to print. The page count and the page drawing both read that copy, so it must be
 * taken before either runs. Both also take their measurements from the same frame calculation,
 * which keeps the number of pages and the lines placed on them in agreement.
 */
#include "DlgPrintNotes.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include "ColorRef.h"
#include "DialogUnits.h"
#include "DlgGetPicture.h"
#include "Language.h"
#include "WndImg.h"
#include "XImg.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

constexpr int kTitleHeight = 80;
constexpr int kNotesHeight = 50;
// 240 / 352: the pictures' shape.
constexpr double kPictureShape = 0.6818181818181818;

QFont PageFont(int height)
{
    // The height is in pixels of the device painted on, so the letters keep that size whatever
    // scale the page is drawn at.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(height);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// Text with its top-left corner at the point, never clipped.
void DrawTextAt(QPainter& painter, int x, int y, const QString& text)
{
    // The rectangle only gives the corner: one pixel is enough because clipping is off, and the
    // single-line flag keeps the text from breaking.
    painter.drawText(QRect(x, y, 1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
}

}  // namespace

CDlgPrintNotes::CDlgPrintNotes(QWidget* parent) : CDlgPopupBase(kTemplateId, parent)
{
    resize(DluSize(445, 456));
    picture_ = new CWndImg(this);
    picture_->setObjectName(QString::number(IDC_PICTURE));
    notesEdit_ = new QPlainTextEdit(this);
    notesEdit_->setObjectName(QString::number(IDC_NOTES));
    notesEdit_->setFrameShape(QFrame::Box);
    // A bar that is always there keeps the text width steady as notes grow, so the wrapping, which
    // decides the printed lines, does not shift.
    notesEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notesEdit_->setTabChangesFocus(true);
    printButton_ = new QPushButton(this);
    printButton_->setObjectName(QString::number(IDC_PRINT));
    printButton_->resize(DluSize(50, 14));
    connect(printButton_, &QPushButton::clicked, this, &CDlgPrintNotes::OnPrint);
    // While placed, dragging by the caption bar does nothing.
    GetCaptionBar()->installEventFilter(this);
    Layout();
}

CDlgPrintNotes::~CDlgPrintNotes() = default;

bool CDlgPrintNotes::OnInitDialog()
{
    setWindowTitle(Text(11106));
    printButton_->setText(Text(11107));
    return true;
}

void CDlgPrintNotes::SetPicture(const QString& path)
{
    picture_->SetImage(path);
    // Kept apart from the tile because printing loads the picture from the file again.
    picturePath_ = path;
}

void CDlgPrintNotes::OnSizeClient(int, int, int)
{
    // The button is the last child made, so once it exists the picture and the edit do too; an
    // earlier size change has nothing to place.
    if (printButton_)
        Layout();
}

void CDlgPrintNotes::Layout()
{
    const int l = 0, t = 0, r = width(), b = height();
    // Height follows width: a dialog 500 wide gives 480 * 0.6818, cut to 327, and the edit then
    // starts at 30 + 327 + 30 = 387.
    const int pictureHeight = int((r - l - 20) * kPictureShape);
    const QRect pictureRect = RectLTRB(l + 10, t + 30, r - 10, t + 30 + pictureHeight);
    picture_->setGeometry(pictureRect);
    const int editTop = t + 30 + pictureHeight + 30;
    // In a dialog too short for the edit, its bottom is held at its top so that the height never
    // turns negative.
    notesEdit_->setGeometry(RectLTRB(l + 10, editTop, r - 10, std::max(editTop, b - printButton_->height() - 60)));
    printButton_->move(r - 10 - printButton_->width(), b - 30 - printButton_->height());
}

void CDlgPrintNotes::CollectNotes()
{
    // Without this a second print would repeat the lines of the first.
    lines_.clear();
    QTextDocument* document = notesEdit_->document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A plain text edit lays out its blocks lazily; one not laid out yet would report no lines
        // and lose its wrapping here.
        if (layout)
            layout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout* lines = block.layout();
        if (!lines || lines->lineCount() == 0) {
            // A block without laid-out lines still counts as one line, so an empty paragraph keeps
            // its gap on paper.
            lines_.push_back(text.left(kMaxLineChars));
            continue;
        }
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            lines_.push_back(text.mid(line.textStart(), line.textLength()).left(kMaxLineChars));
        }
    }
}

void CDlgPrintNotes::OnPrint()
{
    CollectNotes();
    if (reportPage_)
        reportPage_->Print();
}

void CDlgPrintNotes::DrawTitle(QPainter& painter, const QRect& page, double, int* y, const QString& text)
{
    painter.save();
    painter.setFont(PageFont(kTitleHeight));
    const QFontMetrics metrics = painter.fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    // Half the text's width left of the page's middle: a 600 wide title on a page 2400 wide from 0
    // starts at 1200 - 300 = 900.
    const int x = page.left() + page.width() / 2 - width / 2;
    DrawTextAt(painter, x, *y, text);
    *y += metrics.height();
    painter.restore();
}

CDlgPrintNotes::NotesPageFrame CDlgPrintNotes::FrameOf(QPainter& painter, const QRect& page, double xScale,
                                                        double yScale, int notesPage) const
{
    NotesPageFrame frame;
    // Margins and gap grow with the printer's scale: at a yScale of 2 the top margin is 120, the
    // gap 20 and the line step 48.
    const int top = int(yScale * 60), left = int(xScale * 78), gap = int(yScale * 10);
    frame.left = left;
    // At least 1, because the line count below divides by it.
    frame.lineStep = std::max(1, int(yScale * 24));
    // As far from the page's foot as the title is from its head.
    const int bottom = page.top() + page.height() - top;
    // Measured with the painter's own device, so the room left matches the title as DrawTitle
    // prints it.
    int y = page.top() + top + QFontMetrics(PageFont(kTitleHeight), painter.device()).height() + 2 * gap;
    if (notesPage == 0) {
        const int pageRight = page.left() + page.width();
        // The tile's current height on screen, scaled, sets the printed height; resizing the
        // dialog therefore changes how many lines fit below.
        frame.picture = RectLTRB(page.left() + left, y, pageRight - left, y + int(yScale * picture_->height()));
        y = frame.picture.top() + frame.picture.height() + gap;
    }
    frame.linesTop = y;
    // When the picture leaves no room the first page takes no lines, and they all move to later
    // pages.
    frame.lineCount = std::max(0, (bottom - y) / frame.lineStep);
    // A later page always takes a line, so that every line is printed and the pages come to an end.
    if (notesPage > 0)
        frame.lineCount = std::max(1, frame.lineCount);
    return frame;
}

int CDlgPrintNotes::GetNotesPageCount(QPainter& painter, const QRect& page, double xScale, double yScale) const
{
    int pages = 1;
    size_t placed = size_t(FrameOf(painter, page, xScale, yScale, 0).lineCount);
    if (placed < lines_.size()) {
        // Later pages share one layout, so page 1 stands for them all; its count is at least 1,
        // which makes the division valid.
        const size_t perPage = size_t(FrameOf(painter, page, xScale, yScale, 1).lineCount);
        // Rounds up: with 50 lines, 12 on the first page and 20 on each later one, (38 + 19) / 20
        // = 2 further pages, 3 in all.
        pages += int((lines_.size() - placed + perPage - 1) / perPage);
    }
    return pages;
}

void CDlgPrintNotes::DrawNotesPage(QPainter& painter, const QRect& page, double xScale, double yScale, int notesPage)
{
    const NotesPageFrame frame = FrameOf(painter, page, xScale, yScale, notesPage);
    int y = page.top() + int(yScale * 60);
    DrawTitle(painter, page, xScale, &y, Text(11106));

    // The lines the pages before this one took.
    size_t first = 0;
    if (notesPage > 0) {
        first = size_t(FrameOf(painter, page, xScale, yScale, 0).lineCount) +
                size_t(notesPage - 1) * size_t(frame.lineCount);
    } else {
        CxImg image;
        // If the file can't be loaded its space stays blank and the lines keep their places.
        if (image.Load(picturePath_))
            image.DrawToRect(&painter, frame.picture);
    }

    painter.save();
    painter.setFont(PageFont(kNotesHeight));
    y = frame.linesTop;
    // Stops at the last line; a page past the end gets only its title.
    const size_t end = std::min(lines_.size(), first + size_t(frame.lineCount));
    for (size_t i = first; i < end; ++i) {
        if (!lines_[i].isEmpty())
            DrawTextAt(painter, frame.left, y, lines_[i]);
        // An empty line draws nothing but still moves down one step.
        y += frame.lineStep;
    }
    painter.restore();
}

void CDlgPrintNotes::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only reaches the dialog when no child took it: Enter in the notes is a new line.
        event->accept();
        return;
    case Qt::Key_Escape:
        if (reportPage_)
            reportPage_->close();
        // Escape goes on to the base class as well, after the report has been told to close.
        break;
    default:
        break;
    }
    CDlgPopupBase::keyPressEvent(event);
}

void CDlgPrintNotes::closeEvent(QCloseEvent* event)
{
    // Closing the notes closes the report; the report page destroys this dialog.
    if (reportPage_)
        reportPage_->close();
    CDlgPopupBase::closeEvent(event);
}

void CDlgPrintNotes::mouseMoveEvent(QMouseEvent* event)
{
    if (placed_)
        return;
    CDlgPopupBase::mouseMoveEvent(event);
}

bool CDlgPrintNotes::eventFilter(QObject* watched, QEvent* event)
{
    // Moves over the caption bar go to that widget, not to mouseMoveEvent, so they are stopped
    // here; its other events still pass.
    if (placed_ && watched == GetCaptionBar() && event->type() == QEvent::MouseMove)
        return true;
    return CDlgPopupBase::eventFilter(watched, event);
}
