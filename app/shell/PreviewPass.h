// The preview pass after a search, the play-list filter, and the split of
// side-data frames into posted records.
//
// The preview worker works on its own copy of the play list's first page and
// never touches a window or the play list: it collects the preview pictures
// it made and posts WM_PREVIEW_DONE (also after a stop); the interface thread
// takes the pictures and writes them into the play list.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "FileRecord.h"
#include "RecordTypes.h"
#include "ShellMessages.h"
#include "WorkThread.h"

class QObject;

class CPreviewPass {
public:
    // Makes the preview picture of one group; picture gets the file's path.
    // stopRequested tells it to give up early. Runs on the worker.
    using Capture = std::function<bool(const FileRecord& record, const PluginName& plugin, std::string& picture,
                                       const std::function<bool()>& stopRequested)>;
    static constexpr int kPageSize = 8;

    explicit CPreviewPass(QObject* receiver);
    virtual ~CPreviewPass();
    CPreviewPass(const CPreviewPass&) = delete;
    CPreviewPass& operator=(const CPreviewPass&) = delete;

    void SetCapture(Capture capture) { capture_ = std::move(capture); }
    // The preview page's own pass over its prepared page, run on this worker
    // in place of the captures above; it watches the worker's stop request.
    using PagePass = std::function<void(CWorkThread* stopSource)>;
    void SetPagePass(PagePass pass) { pagePass_ = std::move(pass); }
    // Stops a running pass (waiting for it), then starts one over the first
    // page of the list. False when no worker was started.
    bool Start(const std::vector<FileRecord>& playList, const PluginName& plugin);
    void Stop();
    // The pictures of the current pass so far: (play-list index, path). Taken once.
    std::vector<std::pair<int, std::string>> TakePictures();
    // WM_PREVIEW_DONE carries the pass's number: a pass that was stopped or
    // that a newer one replaced is no longer current, and its message
    // changes nothing.
    bool IsCurrent(WPARAM pass) const { return pass == generation_; }
    // True while a pass's worker has not yet returned.
    bool IsRunning() const { return worker_.GetThreadId() != 0 && worker_.GetExitCode() == -1; }
    // True when the last pass ended because it was asked to stop.
    bool WasStopped() const { return stopped_; }

private:
    static int PreviewThread(void* self);

    QObject* receiver_;
    Capture capture_;
    PagePass pagePass_;
    CWorkThread worker_;
    // Set on the interface thread while no worker runs.
    std::vector<FileRecord> page_;
    PluginName plugin_{};
    WPARAM generation_ = 0;
    std::atomic<bool> stopped_{false};

    CSectionLock lock_;     // guards pictures_
    std::vector<std::pair<int, std::string>> pictures_;
};

// The play-list filter. A null day bound, or an empty code or hour list, or
// one holding the single entry -1, turns that filter off. Hours are hour + 1
// in ascending order. Always 1.
int FilterFileRecords(const std::vector<FileRecord>& all, std::vector<FileRecord>& out,
                      const SYSTEMTIME* dayStart, const SYSTEMTIME* dayEnd, const std::vector<EventRecord>& events,
                      const std::vector<int>& codes, const std::vector<int>& hours);

// Splits one side-data frame into WM_GPS_DATA, WM_SENSOR_DATA and
// WM_STATUS_DATA posted to receiver with copies of the record and the frame
// time. A block that the frame's length does not hold ends the split.
// Returns the number of messages posted.
int PostSideData(QObject* receiver, const uint8_t* data, int length, int64_t frameTime);
