/*
 * Shows the play list as pages of eight picture cells and fills them from a background pass. The
 * interface thread copies one page's records into a job with a fresh id; LoadPage takes that job
 * on a worker, captures a picture per group and posts each result back with the job's id.
 * OnPicture and OnPreviewDone compare that id with currentJobId_, so late results of an older page
 * or list change nothing on screen. Turning a page disables the pager, clears the cells and starts
 * a pass, and the end of that pass enables the pager again.
 */
#include "DlgPreview.h"
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include "ColorRef.h"
#include "Language.h"
#include "MessageEvent.h"
#include "PreviewCapture.h"
#include "Setting.h"
#include "TramvueButton.h"
#include "UITool.h"

namespace {

enum PagerText : int {
    TEXT_GO = 11177, TEXT_GROUP_LABEL = 11175, TEXT_PAGE_LABEL = 11176,
    TIP_FIRST = 11170, TIP_LAST = 11171, TIP_PREV = 11172, TIP_NEXT = 11173, TIP_GO = 11174,
};

constexpr int kLayoutCode = 40;
constexpr COLORREF kOutline = 0x7F7F7F;
constexpr COLORREF kPanelBackground = 0xE6E6E6;
constexpr COLORREF kButtonText = 0xFF0000;

// Folder and name are joined as they stand, with no separator added between them.
QString ThemeFile(const char* name)
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + QString::fromLatin1(name);
}

} // namespace

CDlgPreview::CDlgPreview(QWidget* parent) : QWidget(parent)
{
    capture_ = &CapturePreviewPicture;
    InitControls();
}

CDlgPreview::~CDlgPreview()
{
    // The page's own worker runs LoadPage on this object, so it has to end before the members it
    // uses are torn down.
    StopLoading();
    InvalidateJob();
    RemovePictures();
}

void CDlgPreview::InitControls()
{
    setAutoFillBackground(false);
    const QString background = ThemeFile("video_bk_small.bmp");
    for (int i = 0; i < kCellCount; ++i) {
        CWndPreview& cell = cells_[i];
        cell.setParent(this);
        // Names run from cell802 to cell817. The cells are array members that also have this page
        // as Qt parent; they are destroyed before the QWidget base, so Qt does not try to delete
        // them as children.
        cell.setObjectName(QStringLiteral("cell%1").arg(IDC_FIRST_CELL + i));
        cell.setGeometry(0, 0, 0, 0);
        cell.SetImage(background);
        cell.SetCellPos(i);
        layout_.AddWindow(&cell, false);
    }
    CLanguage* language = CLanguage::GetInstance();
    // Holds the address of the member pointer, so that the loop below can both create the button
    // and store it in its field.
    struct ButtonPlan {
        CxTramvueButton** button;
        int id;
        QString caption;
        int tip;
    };
    const ButtonPlan buttons[] = {
        {&prevButton_, IDC_PREV, QStringLiteral("<"), TIP_PREV},
        {&nextButton_, IDC_NEXT, QStringLiteral(">"), TIP_NEXT},
        {&lastButton_, IDC_LAST, QStringLiteral(">|"), TIP_LAST},
        {&goButton_, IDC_GO, language->GetString(TEXT_GO), TIP_GO},
        {&firstButton_, IDC_FIRST, QStringLiteral("|<"), TIP_FIRST},
    };
    for (const ButtonPlan& plan : buttons) {
        auto* button = new CxTramvueButton(this);
        button->setObjectName(QString::number(plan.id));
        button->SetText(plan.caption);
        button->SetImages(ThemeFile("panel_file/btn_normal.jpg"), ThemeFile("panel_file/btn_sel_small.jpg"));
        button->SetTextColors(kButtonText, kButtonText);
        button->setToolTip(language->GetString(plan.tip));
        *plan.button = button;
    }
    connect(prevButton_, &QPushButton::clicked, this, &CDlgPreview::OnPrevPage);
    connect(nextButton_, &QPushButton::clicked, this, &CDlgPreview::OnNextPage);
    connect(lastButton_, &QPushButton::clicked, this, &CDlgPreview::OnLastPage);
    connect(goButton_, &QPushButton::clicked, this, &CDlgPreview::OnGo);
    connect(firstButton_, &QPushButton::clicked, this, &CDlgPreview::OnFirstPage);

    pageEdit_ = new QLineEdit(QString::number(page_), this);
    pageEdit_->setObjectName(QString::number(IDC_PAGE_EDIT));
    auto makeLabel = [this](int id, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::number(id));
        return label;
    };
    pageLabel_ = makeLabel(IDC_PAGE_LABEL, language->GetString(TEXT_PAGE_LABEL));
    // No list yet: no group and no page to count.
    pageCountText_ = makeLabel(IDC_PAGE_COUNT, QString::number(pageCount_));
    groupLabel_ = makeLabel(IDC_GROUP_LABEL, language->GetString(TEXT_GROUP_LABEL));
    groupCountText_ = makeLabel(IDC_GROUP_COUNT, QStringLiteral("0"));
}

// Gives null for an id that is not one of the five pager buttons.
CxTramvueButton* CDlgPreview::GetButton(int id) const
{
    switch (id) {
    case IDC_PREV: return prevButton_;
    case IDC_NEXT: return nextButton_;
    case IDC_FIRST: return firstButton_;
    case IDC_LAST: return lastButton_;
    case IDC_GO: return goButton_;
    default: return nullptr;
    }
}

QString CDlgPreview::GetCounterText(int id) const
{
    if (id == IDC_PAGE_COUNT)
        return pageCountText_->text();
    if (id == IDC_GROUP_COUNT)
        return groupCountText_->text();
    return QString();
}

// Layout and painting

void CDlgPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CDlgPreview::Layout()
{
    const QRect c = rect();
    if (c.isEmpty())
        return;
    // QRect::right() and bottom() lie one pixel inside the edge, so the outer edges are computed
    // from the width and height instead.
    const int right = c.left() + c.width();
    const int bottom = c.top() + c.height();
    // Sixteen cells exist; the custom 4 x 2 grid shows the first eight.
    const LayoutRect area{c.left() + 20, c.top(), right - 20, bottom - kPagerHeight};
    layout_.SetLayout(area, kLayoutCode, true, true, true, 4, 2);
    // Kept so that SetCounters can place the pager row again without a resize.
    pagerRect_ = RectLTRB(c.left(), bottom - kPagerHeight, right, bottom);
    LayoutPager(pagerRect_);
}

void CDlgPreview::LayoutPager(const QRect& pager)
{
    const int t = pager.top();
    const int r = pager.left() + pager.width();
    struct Place {
        QWidget* control;
        int left, right, top;
    };
    // Each control is 26 pixels wide with a gap of 2, counted back from the right edge. With r =
    // 600 the Go button spans 544 to 570 and the first-page button 404 to 430.
    const Place places[] = {
        {goButton_, r - 56, r - 30, t + 4},      {pageEdit_, r - 84, r - 58, t + 4},
        {lastButton_, r - 112, r - 86, t + 4},   {nextButton_, r - 140, r - 114, t + 4},
        {prevButton_, r - 168, r - 142, t + 4},  {firstButton_, r - 196, r - 170, t + 4},
    };
    for (const Place& place : places)
        place.control->setGeometry(RectLTRB(place.left, place.top, place.right, t + 26));
    // The counters and their labels leftwards from the first button, each 50
    // pixels wide or as wide as its text needs ("文件段数：" with its colon).
    int right = r - 198;
    // Runs from right to left, so a wide text pushes the ones after it further left. With r = 600
    // and a page count 50 wide, the count spans 348 to 398 and its label ends at 346.
    for (QLabel* text : {pageCountText_, pageLabel_, groupCountText_, groupLabel_}) {
        const int width = std::max(kCounterWidth, text->fontMetrics().horizontalAdvance(text->text()) + 2);
        text->setGeometry(RectLTRB(right - width, t + 8, right, t + 26));
        right -= width + 2;
    }
}

void CDlgPreview::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect c = rect();
    // The white fill has to come first, or it would cover the outline and the corners drawn after
    // it.
    dc.fillRect(c, Qt::white);
    const int r = c.left() + c.width();
    const int b = c.top() + c.height();
    DrawRoundRect(&dc, c.left(), c.top(), r, b, 8, 8, kOutline);
    FillCorners(&dc, c.left(), c.top(), r, b, kPanelBackground, true, true, true, true);
}

// The play list and the pages

void CDlgPreview::ResetCellViews()
{
    const QString background = ThemeFile("video_bk_small.bmp");
    // Only the first page of cells is reset; OnPicture never fills the cells beyond it.
    for (int i = 0; i < kPageSize; ++i) {
        CWndPreview& cell = cells_[i];
        cell.ClearImage();
        cell.SetImage(background);
        // An index of -1 keeps a double click on the cell from opening a group.
        cell.SetRecordIndex(-1);
        cell.SetRecord(nullptr);
        cell.update();
    }
}

void CDlgPreview::ResetCells()
{
    // Called as the play list is replaced: what a pass still sends belongs to the old list.
    InvalidateJob();
    RemovePictures();
    ResetCellViews();
    // An empty list gets no SetFiles: the counters must not go on naming the old one.
    pageCount_ = 0;
    // With the page count at 0, GoPage and TurnTo turn down each number and OnGo clamps to 1, so
    // the page stays 1 until SetFiles brings a list.
    page_ = 1;
    SetCounters(0, 0);
    pageEdit_->setText(QString::number(page_));
}

void CDlgPreview::SetFiles(PlayList* playList)
{
    if (!playList)
        return;
    // The own worker is stopped and the old files are deleted before the list changes hands. The
    // cells are not cleared here; ResetCells does that.
    StopLoading();
    RemovePictures();
    playList_ = playList;
    const int groups = int(playList->size());
    // Rounds up, so a part-filled last page counts: 17 groups give 24 / 8 = 3 pages, 16 give 2 and
    // an empty list gives 0.
    pageCount_ = (groups + kPageSize - 1) / kPageSize;
    page_ = 1;
    SetCounters(pageCount_, groups);
    pageEdit_->setText(QString::number(page_));
    PrepareJob();
}

void CDlgPreview::SetCounters(int pageCount, int groupCount)
{
    pageCountText_->setText(QString::number(pageCount));
    groupCountText_->setText(QString::number(groupCount));
    if (!pagerRect_.isEmpty())
        LayoutPager(pagerRect_);   // a longer count may need more room
}

// The page field is left out, so a number can still be typed during a pass, but it takes effect
// only through the Go button.
void CDlgPreview::EnablePager(bool enable)
{
    for (QWidget* button : {static_cast<QWidget*>(prevButton_), static_cast<QWidget*>(nextButton_),
                            static_cast<QWidget*>(firstButton_), static_cast<QWidget*>(lastButton_),
                            static_cast<QWidget*>(goButton_)})
        button->setEnabled(enable);
}

// Unlike TurnTo, this accepts the page already shown and loads it again. The pager stays disabled
// until OnPreviewDone sees the end of the current pass.
void CDlgPreview::GoPage(int page)
{
    if (page < 1 || page > pageCount_)
        return;
    EnablePager(false);
    page_ = page;
    ResetCellViews();
    StartLoading();
}

void CDlgPreview::TurnTo(int page)
{
    if (page == page_ || page < 1 || page > pageCount_)
        return;
    page_ = page;
    pageEdit_->setText(QString::number(page_));
    GoPage(page_);
}

void CDlgPreview::OnPrevPage() { TurnTo(std::max(page_ - 1, 1)); }
// On the last page this yields the current page, and with no pages it yields 0; TurnTo ignores
// both.
void CDlgPreview::OnNextPage() { TurnTo(std::min(page_ + 1, pageCount_)); }
void CDlgPreview::OnFirstPage() { TurnTo(1); }
void CDlgPreview::OnLastPage() { TurnTo(pageCount_); }

void CDlgPreview::OnGo()
{
    const int old = page_;
    bool number = false;
    const int typed = pageEdit_->text().trimmed().toInt(&number);
    if (!number)
        return;   // not a whole number: the page stays
    // The inner max keeps the upper bound at 1 or more, since std::clamp needs low <= high. With 3
    // pages, 99 becomes 3 and -2 becomes 1.
    page_ = std::clamp(typed, 1, std::max(pageCount_, 1));
    pageEdit_->setText(QString::number(page_));
    if (page_ != old)
        GoPage(page_);
}

void CDlgPreview::SelectCell(int pos)
{
    // The selection belongs to a cell position, not to a group, and selectedCell_ keeps its value
    // when the page turns.
    if (pos < 0 || pos >= kCellCount || pos == selectedCell_)
        return;
    if (selectedCell_ >= 0)
        cells_[selectedCell_].SetSelected(false);
    cells_[pos].SetSelected(true);
    selectedCell_ = pos;
}

// The preview pass

void CDlgPreview::InvalidateJob()
{
    std::lock_guard<std::mutex> guard(jobLock_);
    pendingJob_.reset();
    // Takes an id that no job carries. If job 5 is running, the current id becomes 6: the pass
    // ends at its next check, its queued pictures are dropped, and the next job gets 7.
    currentJobId_ = ++nextJobId_;
}

void CDlgPreview::PrepareJob()
{
    PreviewJob job;
    // Ids start at 1, which leaves 0 free to mean "no job" in LoadPage and OnPreviewDone.
    job.id = ++nextJobId_;
    job.plugin = plugin_;
    if (playList_ && page_ >= 1) {
        // Page 3 starts at index 16 and copies records 16 to 23, or fewer where the list ends. The
        // copies let the pass work without reading the play list.
        const size_t first = size_t(page_ - 1) * kPageSize;
        for (size_t i = first; i < playList_->size() && i < first + kPageSize; ++i)
            job.records.push_back((*playList_)[i]);
        job.first = int(first);
    }
    shownFirst_ = job.first;
    std::lock_guard<std::mutex> guard(jobLock_);
    // Changes together with the pending job under the lock. From here on, a pass with an older id
    // stops before its next group.
    currentJobId_ = job.id;
    pendingJob_ = std::move(job);
}

std::optional<CDlgPreview::PreviewJob> CDlgPreview::TakeJob()
{
    std::lock_guard<std::mutex> guard(jobLock_);
    // The exchange empties the slot, so a job is run once. Moving out of the optional alone would
    // leave it engaged and hand the next pass a hollow job.
    return std::exchange(pendingJob_, std::nullopt);
}

void CDlgPreview::StartLoading()
{
    // The old pass must be over before the worker is started again, and the job must be ready
    // before Start, or the new pass could find nothing to take.
    StopLoading();
    PrepareJob();
    worker_.Start(
        [](void* user) {
            auto* page = static_cast<CDlgPreview*>(user);
            return page->LoadPage(&page->worker_);
        },
        this);
}

void CDlgPreview::StopLoading()
{
    // Waits without a time limit. A group already being captured is finished first, because
    // LoadPage checks for a stop only between groups.
    worker_.Stop(WAIT_INFINITE);
}

int CDlgPreview::LoadPage(CWorkThread* stopSource)
{
    const auto stopRequested = [stopSource](uint32_t ms) { return stopSource && stopSource->WaitForStop(ms) != 0; };
    // One pass at a time: a newer job makes the running pass end after its
    // group in hand, and this one waits for that, unless it is stopped itself.
    std::unique_lock<std::mutex> pass(passLock_, std::defer_lock);
    // Polls instead of blocking on the lock, so a stop request is still noticed while another pass
    // holds it.
    while (!pass.try_lock()) {
        if (stopRequested(10)) {
            PostMessage(this, WM_PREVIEW_DONE, 0, 0);
            return 0;
        }
    }
    // Taken only once the pass lock is held, so a pass that had to wait gets the newest job, not
    // the one pending when it was called.
    std::optional<PreviewJob> job = TakeJob();
    const uint64_t id = job ? job->id : 0;
    runningJobId_ = id;
    for (size_t j = 0; job && j < job->records.size(); ++j) {
        if (stopRequested(0) || currentJobId_ != id)
            break;
        QString picture;
        if (!capture_ || !capture_(job->records[j], job->plugin, picture))
            continue;   // a group that does not open leaves its cell as it is   // a group that does not open leaves its cell as it is
        // The event carries the pass id followed by the path's bytes.
        const QByteArray path = picture.toUtf8();
        std::vector<char> payload(sizeof(id) + size_t(path.size()));
        std::memcpy(payload.data(), &id, sizeof(id));
        std::memcpy(payload.data() + sizeof(id), path.constData(), size_t(path.size()));
        // The index counts in the whole list: the third record of page 2 is 8 + 2 = 10.
        auto* message = new CMessageEvent(WM_PREVIEW_PICTURE, 0, LPARAM(job->first + int(j)));
        message->AttachRecord(payload.data(), payload.size());
        QCoreApplication::postEvent(this, message);
    }
    // Cleared while the pass lock is still held; after the unlock it could wipe the id that the
    // next pass has just set.
    runningJobId_ = 0;
    pass.unlock();
    // Sent on an early end too, where an outdated id keeps OnPreviewDone from enabling the pager.
    PostMessage(this, WM_PREVIEW_DONE, WPARAM(id), 0);
    return 0;
}

void CDlgPreview::OnPicture(const CMessageEvent& message)
{
    uint64_t passId = 0;
    if (!message.Record() || message.RecordSize() < sizeof(passId))
        return;
    std::memcpy(&passId, message.Record(), sizeof(passId));
    const QString picture = QString::fromUtf8(static_cast<const char*>(message.Record()) + sizeof(passId),
                                              qsizetype(message.RecordSize() - sizeof(passId)));
    const int index = int(message.LParam());
    const bool current = passId == currentJobId_ && playList_ && index >= 0 &&
                         size_t(index) < playList_->size();
    const QByteArray local = picture.toUtf8();
    // A path of MAX_PATH_LEN bytes or more is treated like an outdated result: its file is deleted
    // and the record stays unchanged.
    if (!current || size_t(local.size()) >= MAX_PATH_LEN) {
        if (!picture.isEmpty())
            QFile::remove(picture);   // made for a list or page that is gone
        return;
    }
    // Remembered so that RemovePictures can delete the file when the list is replaced or the page
    // is destroyed.
    if (!picture.isEmpty())
        pictures_.push_back(picture);
    FileRecord& record = (*playList_)[size_t(index)];
    // Zeroed first, so that a shorter path leaves no tail of an earlier one behind it.
    std::memset(record.previewPath, 0, sizeof(record.previewPath));
    std::memcpy(record.previewPath, local.constData(), size_t(local.size()));
    // With page 2 shown, shownFirst_ is 8 and index 10 lands in cell 2.
    const int pos = index - shownFirst_;
    if (pos < 0 || pos >= kPageSize)
        return;
    CWndPreview& cell = cells_[pos];
    cell.SetImage(picture);
    cell.SetRecordIndex(index);
    cell.SetRecord(&record);
}

void CDlgPreview::OnPreviewDone(WPARAM passId)
{
    // A pass that found nothing to do enables the pager only while no other pass is on its way.
    bool idle = passId == currentJobId_;
    // An id of 0 comes from a pass that found no job or was stopped while waiting for its turn. It
    // may enable the pager only if no job is pending or running.
    if (passId == 0) {
        std::lock_guard<std::mutex> guard(jobLock_);
        idle = !pendingJob_ && runningJobId_ == 0;
    }
    if (idle)
        EnablePager(true);
}

void CDlgPreview::RemovePictures()
{
    for (const QString& picture : pictures_)
        QFile::remove(picture);
    pictures_.clear();
}

// Messages

void CDlgPreview::OnCellNotify(WPARAM what, LPARAM pos)
{
    // Checked before the conversion to int, so a large value cannot be cut down to a valid
    // position.
    if (pos < 0 || pos >= kCellCount)
        return;
    const int position = int(pos);
    if (what == PREVIEW_CELL_CLICK) {
        SelectCell(position);
    } else if (what == PREVIEW_CELL_DBLCLK) {
        SelectCell(position);
        const int index = cells_[position].GetRecordIndex();
        // The index is -1 for a cell without a group, and the QPointer turns null once the main
        // window is gone; either way the click only selects.
        if (index >= 0 && mainWindow_) {
            PostMessage(mainWindow_, WM_SWITCH_PANEL, TAB_VIDEO, 0);
            SendMessage(mainWindow_, WM_PREVIEW_OPEN, PREVIEW_OPEN_INDEX, index);
        }
    }
}

bool CDlgPreview::event(QEvent* event)
{
    if (event->type() != CMessageEvent::EventType())
        return QWidget::event(event);
    // The type check above makes this cast valid.
    const auto& message = *static_cast<const CMessageEvent*>(event);
    switch (message.Message()) {
    case WM_PREVIEW_CELL: OnCellNotify(message.WParam(), message.LParam()); break;
    case WM_PREVIEW_DONE: OnPreviewDone(message.WParam()); break;
    case WM_PREVIEW_PICTURE: OnPicture(message); break;
    default: break;
    }
    // Messages of this event type count as handled even when the switch has no case for them, so
    // they never reach QWidget.
    return true;
}
