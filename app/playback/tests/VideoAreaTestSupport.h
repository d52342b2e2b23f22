// Shared pieces of the video area tests: the area with its message boxes and
// save dialog answered by the test, a host that records what the area asks
// of the main window, and the file groups of a generated card.
#pragma once
#include <unistd.h>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "DlgVideo.h"
#include "FixtureTestSupport.h"
#include "PlaybackTestSupport.h"

class TestDlgVideo : public CDlgVideo {
public:
    std::vector<int> messages;
    // What the save dialog answers (empty: cancelled), and the names it offered.
    QString captureAnswerFolder;
    QString captureAnswerName;   // used as is when set, else the offered name with ".jpg"
    bool captureCancel = false;
    std::vector<QString> offeredNames;
    // Runs while the save dialog is open (the user takes time to name the file).
    std::function<void()> whileChoosing;
    // The save dialog the program opens, for a test that answers it itself.
    QString ChooseWithTheRealDialog(const QString& defaultName) { return CDlgVideo::ChooseCaptureFile(defaultName); }

protected:
    int ShowMessage(int textId) override
    {
        messages.push_back(textId);
        return 1;
    }
    QString ChooseCaptureFile(const QString& defaultName) override
    {
        offeredNames.push_back(defaultName);
        if (whileChoosing)
            whileChoosing();
        if (captureCancel)
            return QString();
        return captureAnswerFolder + (captureAnswerName.isEmpty() ? defaultName + ".jpg" : captureAnswerName);
    }
};

class RecordingHost : public IVideoAreaHost {
public:
    PluginName plugin{};
    int fileInfos = 0;
    int clears = 0;
    int trackResets = 0;
    int pauses = 0;
    int pausedPictures = 0;
    int configRuns = 0;
    int fullScreenToggles = 0;
    bool configAnswer = false;
    std::vector<int> trims;
    std::vector<int> pickerItems;
    PluginName GetPluginName() override { return plugin; }
    void CenterMapOnFirstGps(CAVPlayer&) override {}
    BFrameCallBack GetSideDataCallBack() override { return nullptr; }
    void* GetSideDataUser() override { return nullptr; }
    void SetPlayFileInfo(const FileInfo&) override { ++fileInfos; }
    void ClearPlayViews() override { ++clears; }
    void SelectPickerItem(int index) override { pickerItems.push_back(index); }
    void ToggleFullScreen() override { ++fullScreenToggles; }
    void ResetMapTrack() override { ++trackResets; }
    void PlayPaused() override { ++pauses; }
    void PausedPictureShown() override { ++pausedPictures; }
    void TrimTelemetryAfter(int seconds) override { trims.push_back(seconds); }
    bool RunConfigDialog() override
    {
        ++configRuns;
        return configAnswer;
    }
};

inline FileRecord ToFileRecord(const FileGroupRecord& group)
{
    FileRecord record{};
    std::memcpy(static_cast<FileGroupRecord*>(&record), &group, sizeof(group));
    return record;
}

inline int VisiblePanes(CDlgVideo& area)
{
    int n = 0;
    for (int i = 0; i < CDlgVideo::kPaneCount; ++i)
        n += !area.GetPane(i)->isHidden();
    return n;
}

// The pictures a paused seek to ms leaves on screen: in every pane showing a
// channel, the last picture the paused clock reaches (a picture is due 50 ms
// before its time), or the seek's own where it drew ahead of the clock.
// Waits for them, as the channels' threads may still be drawing (frameUs: the
// step between two pictures); false when they do not come.
inline bool WaitForHeldPictures(CDlgVideo& area, int ms, int64_t frameUs = 40000)
{
    FileInfo info{};
    area.GetFileInfo(info);
    const int64_t due = info.firstFrameTime + int64_t(ms) * 1000 + 50000;
    return QTest::qWaitFor(
        [&] {
            for (int i = 0; i < std::min(area.GetOpenRecord().count, int(CDlgVideo::kPaneCount)); ++i) {
                const CWndVideo* pane = area.GetPane(i);
                const int64_t shown = pane->GetView()->GetPictureTime();
                if (!pane->isHidden() && (shown == 0 || shown + frameUs <= due))
                    return false;
            }
            return true;
        },
        20000);
}

namespace video_area_test {

// The vehicle's texts of the generated cards: plate, driver and company apart.
constexpr const char* kPlate = "PLATE-B12345";
constexpr const char* kDriver = "DRIVER-LI";
constexpr const char* kCompany = "FLEET-CO";

}  // namespace video_area_test

// The groups of a generated cobalt card under cardsRoot, in start order;
// channels that started together are merged into one group, as the recorder
// files at most four per group. The card is made once per shape.
inline bool CardGroups(const std::string& cardsRoot, int channels, int seconds, PluginName& name,
                       std::vector<FileGroupRecord>& groups)
{
    const std::string folder = cardsRoot + "cobalt-" + std::to_string(channels) + "-" + std::to_string(seconds) + "/";
    if (access((folder + "manifest.txt").c_str(), F_OK) != 0 &&
        RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "cobalt", "--out", folder, "--days", "1", "--channels",
                    std::to_string(channels), "--seconds", std::to_string(seconds), "--plate",
                    video_area_test::kPlate, "--driver", video_area_test::kDriver, "--company",
                    video_area_test::kCompany})
                .status != 0)
        return false;
    std::vector<FileGroupRecord> found;
    if (!SearchCardGroups(folder, name, found))
        return false;
    for (const FileGroupRecord& g : found) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const FileGroupRecord& k) {
            return k.start.wMinute == g.start.wMinute;
        });
        if (same == groups.end()) {
            groups.push_back(g);
            continue;
        }
        for (int i = 0; i < g.count && same->count < MAX_GROUP_CHANNELS; ++i, ++same->count) {
            std::memcpy(same->paths[same->count], g.paths[i], MAX_PATH_LEN);
            same->channels[same->count] = g.channels[i];
        }
    }
    std::sort(groups.begin(), groups.end(),
              [](const FileGroupRecord& a, const FileGroupRecord& b) { return a.start.wMinute < b.start.wMinute; });
    return !groups.empty();
}
