// The preview page of the file panel: the file groups of the play list as
// picture cells, eight to a page, with a pager row at the bottom. A preview
// pass captures each group's first picture of the page.
//
// Who owns what: the pass (LoadPage) runs on a worker, either the page's own
// or the main window's preview thread, and reads only the job that the
// interface thread prepared for it (copies of the page's records). It never
// touches a window or the play list: it posts (pass id, play-list index,
// picture file) to the page, and the interface thread stores the path in the
// group's record and shows it in the cell. Results of a pass that is no
// longer current (page changed, list replaced) are dropped with their file.
#pragma once
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include "FileRecord.h"
#include "RecordTypes.h"
#include "ShellMessages.h"
#include "VideoLayout.h"
#include "WndPreview.h"
#include "WorkThread.h"

class CxTramvueButton;
class CMessageEvent;
class QLabel;
class QLineEdit;

using PlayList = std::vector<FileRecord>;

// A picture made by a pass: lParam the play-list index; the event's record
// holds the 8-byte pass id and then the path. Posted by the page to itself only.
constexpr unsigned WM_PREVIEW_PICTURE = 0x14F0;

class CDlgPreview : public QWidget {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_PREV = 1160, IDC_NEXT = 1161, IDC_FIRST = 1162, IDC_LAST = 1163, IDC_GO = 1164,
        IDC_PAGE_EDIT = 1173, IDC_PAGE_LABEL = 1174, IDC_PAGE_COUNT = 1175, IDC_GROUP_LABEL = 1178,
        IDC_GROUP_COUNT = 1179, IDC_FIRST_CELL = 802,
    };
    static constexpr int kCellCount = 16;
    static constexpr int kPageSize = 8;
    static constexpr int kPagerHeight = 40;

    // Opens one group and captures its picture (see CapturePreviewPicture).
    using Capture = std::function<bool(const FileRecord& record, const PluginName& plugin, QString& picture)>;

    explicit CDlgPreview(QWidget* parent = nullptr);
    ~CDlgPreview() override;

    // Receiver of the panel switch and the open request (the main window).
    void SetMainWindow(QObject* mainWindow) { mainWindow_ = mainWindow; }
    // The plug-in of the searched folder, for the passes prepared from now on.
    void SetPluginName(const PluginName& name) { plugin_ = name; }
    // Tests replace the engine's capture. Set before any pass runs.
    void SetCapture(Capture capture) { capture_ = std::move(capture); }

    // The play list is being replaced: the running pass's results are
    // dropped, the pictures made for the old list removed, cells 0..7 reset.
    void ResetCells();
    // A new play list (the video area's, which must outlive the page); page 1
    // is prepared for the next pass but not loaded. Null does nothing.
    void SetFiles(PlayList* playList);
    // The preview pass over the prepared page; any worker may run it, one at
    // a time. Returns 0. Posts WM_PREVIEW_DONE to the page at its end.
    int LoadPage(CWorkThread* stopSource);
    // Stops the page's own worker and waits for it.
    void StopLoading();

    void GoPage(int page);
    void SelectCell(int pos);
    void EnablePager(bool enable);
    void SetCounters(int pageCount, int groupCount);

    void OnPrevPage();
    void OnNextPage();
    void OnFirstPage();
    void OnLastPage();
    void OnGo();

    int GetPage() const { return page_; }
    int GetPageCount() const { return pageCount_; }
    int GetSelectedCell() const { return selectedCell_; }
    CWndPreview* GetCell(int pos) { return pos >= 0 && pos < kCellCount ? &cells_[pos] : nullptr; }
    CxTramvueButton* GetButton(int id) const;
    QLineEdit* GetPageEdit() const { return pageEdit_; }
    QString GetCounterText(int id) const;
    // Every picture file made for the current play list.
    std::vector<QString> GetPictureFiles() const { return pictures_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PreviewJob {
        uint64_t id = 0;
        int first = 0;
        std::vector<FileRecord> records;
        PluginName plugin{};
    };

    void InitControls();
    void Layout();
    void LayoutPager(const QRect& pager);
    void ResetCellViews();
    void StartLoading();
    // Makes the current page the next pass's job; a running pass of an older job ends early.
    void PrepareJob();
    void InvalidateJob();
    std::optional<PreviewJob> TakeJob();
    void RemovePictures();
    void TurnTo(int page);
    void OnCellNotify(WPARAM what, LPARAM pos);
    void OnPreviewDone(WPARAM passId);
    void OnPicture(const CMessageEvent& message);

    CxTramvueButton* prevButton_ = nullptr;
    CxTramvueButton* nextButton_ = nullptr;
    CxTramvueButton* lastButton_ = nullptr;
    CxTramvueButton* goButton_ = nullptr;
    CxTramvueButton* firstButton_ = nullptr;
    QLineEdit* pageEdit_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* pageCountText_ = nullptr;
    QLabel* groupLabel_ = nullptr;
    QLabel* groupCountText_ = nullptr;
    int page_ = 1;
    CWndPreview cells_[kCellCount];
    CVideoLayout layout_;
    QRect pagerRect_;
    int selectedCell_ = -1;     // nothing highlighted until the first click
    CWorkThread worker_;
    PlayList* playList_ = nullptr;
    int pageCount_ = 0;
    static constexpr int kCounterWidth = 50;

    QPointer<QObject> mainWindow_;
    PluginName plugin_{};
    Capture capture_;
    int shownFirst_ = 0;                // play-list index of cell 0 for the current job
    std::vector<QString> pictures_;     // files made for the current list (interface thread)

    // Shared with the passes: jobLock_ guards pendingJob_; passLock_ lets one pass run at a time.
    std::mutex jobLock_;
    std::optional<PreviewJob> pendingJob_;
    std::atomic<uint64_t> currentJobId_{0};
    std::atomic<uint64_t> runningJobId_{0};
    uint64_t nextJobId_ = 0;            // interface thread
    std::mutex passLock_;
};
