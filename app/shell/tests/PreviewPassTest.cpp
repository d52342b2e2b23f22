// The preview pass worker, the play-list filter and the split of side-data
// frames into posted records.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <cstring>
#include <thread>
#include "MessageEvent.h"
#include "PreviewPass.h"
#include "UITool.h"

namespace {

// Everything is copied out of the event, because Qt deletes a posted event once it is delivered
// and the tests look at it later.
struct Posted {
    unsigned message;
    std::vector<uint8_t> record;
    int64_t frameTime;
    WPARAM wParam;
};

// Stands in for the window that the code under test posts to. Entries keep the order of delivery,
// which the tests rely on when they compare by index or look at the last one.
class Collector : public QObject {
public:
    std::vector<Posted> posted;
    int previewDone = 0;
    bool event(QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return QObject::event(event);
        const auto* message = static_cast<CMessageEvent*>(event);
        // Counted apart from the list, so that a test can set the count back to zero and wait for
        // the next end while the earlier messages stay in place.
        if (message->Message() == WM_PREVIEW_DONE)
            ++previewDone;
        const auto* bytes = static_cast<const uint8_t*>(message->Record());
        posted.push_back({message->Message(), std::vector<uint8_t>(bytes, bytes + message->RecordSize()),
                          message->FrameTime(), message->WParam()});
        return true;
    }
};

// Makes the application object on the first call and leaves it alone on later ones, so the tests
// can run in any order or singly. It is kept until the process ends.
void EnsureApplication()
{
    // Static, because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "preview_pass_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// A group of one file, in March 2024. It starts out with a preview path so that the filter test
// can see whether a copy kept or lost it.
FileRecord RecordAt(int day, int hour, int minute, int durationMs, const char* path)
{
    FileRecord record{};
    record.start = {2024, 3, 0, uint16_t(day), uint16_t(hour), uint16_t(minute), 0, 0};
    record.durationMs = durationMs;
    record.count = 1;
    // The copy stops one short of the limit; the zeroed record supplies the terminator.
    std::strncpy(record.paths[0], path, MAX_PATH_LEN - 1);
    std::strncpy(record.previewPath, "/tmp/old.bmp", MAX_PATH_LEN - 1);
    return record;
}

EventRecord EventAt(int day, int hour, int minute, int second, int code)
{
    EventRecord event{};
    event.time = {2024, 3, 0, uint16_t(day), uint16_t(hour), uint16_t(minute), uint16_t(second), 0};
    event.code = code;
    return event;
}

// Joins the first paths in list order. With one-letter paths a single string shows both which
// groups passed and their order: "bc" means b, then c.
std::string Names(const std::vector<FileRecord>& list)
{
    std::string names;
    for (const FileRecord& record : list)
        names += record.paths[0];
    return names;
}

} // namespace

TEST(SideDataSplit, BlocksFollowEachOtherAfterTheFlags)
{
    EnsureApplication();
    uint8_t frame[SIDE_DATA_MAX_LENGTH];
    // Each byte holds its own offset (modulo 256), so a block cut from the wrong place does not
    // match.
    for (size_t i = 0; i < sizeof(frame); ++i)
        frame[i] = uint8_t(i);
    // Flag bits 0, 1 and 2 announce GPS, sensor and status blocks of 44, 24 and 28 bytes after a
    // head of 4. Absent blocks leave no gap: with all three the offsets are 4, 4 + 44 = 48 and 48
    // + 24 = 72, without GPS the sensor block moves up to 4. The 58-byte frame has 10 bytes left
    // after GPS, too few for a sensor block.
    struct Case {
        uint16_t flags;
        int length;
        std::vector<std::pair<unsigned, size_t>> expected;     // message, offset of its block
    } cases[] = {
        {0x0007, int(sizeof(frame)), {{WM_GPS_DATA, 4}, {WM_SENSOR_DATA, 48}, {WM_STATUS_DATA, 72}}},
        {0x0006, 4 + 24 + 28, {{WM_SENSOR_DATA, 4}, {WM_STATUS_DATA, 28}}},
        {0x0005, 4 + 44 + 28, {{WM_GPS_DATA, 4}, {WM_STATUS_DATA, 48}}},
        {0x0000, 4, {}},
        // A frame shorter than its flags announce ends at the last whole block.
        {0x0007, 4 + 44 + 10, {{WM_GPS_DATA, 4}}},
        {0x0001, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::memcpy(frame, &c.flags, 2);
        Collector collector;
        // The time needs more than 32 bits, so a cut to 32 bits on the way would show.
        EXPECT_EQ(PostSideData(&collector, frame, c.length, 0x123456789ll), int(c.expected.size()));
        // Delivers the posted events at once on this thread; no event loop has to run.
        QCoreApplication::sendPostedEvents(&collector);
        // An assertion rather than an expectation, as the loop below indexes the posted list by
        // the expected count.
        ASSERT_EQ(collector.posted.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto& [message, offset] = c.expected[i];
            EXPECT_EQ(collector.posted[i].message, message);
            EXPECT_EQ(collector.posted[i].frameTime, 0x123456789ll);
            const std::vector<uint8_t> block(frame + offset, frame + offset + collector.posted[i].record.size());
            EXPECT_EQ(collector.posted[i].record, block);
        }
    }
}

TEST(PlayListFilter, EachFilterOnlyWhenItIsOn)
{
    // Group c lasts four minutes, 9:00 to 9:04, and holds the events at 9:02 and 9:03. Group b
    // ends at 9:31:00, just when its event falls, and still counts. Group d ends at 23:01, so the
    // event at 23:05 is not its own.
    const std::vector<FileRecord> all = {RecordAt(5, 8, 0, 60000, "a"), RecordAt(5, 9, 30, 60000, "b"),
                                         RecordAt(6, 9, 0, 240000, "c"), RecordAt(6, 23, 0, 60000, "d")};
    const std::vector<EventRecord> events = {EventAt(5, 9, 31, 0, 1003), EventAt(6, 9, 2, 0, 1003),
                                             EventAt(6, 9, 3, 0, 1017), EventAt(6, 23, 5, 0, 1003)};
    const SYSTEMTIME dayStart = {2024, 3, 0, 6, 0, 0, 0, 0};
    const SYSTEMTIME dayEnd = {2024, 3, 0, 6, 23, 59, 59, 0};
    // A list that is empty or holds -1 is off. Hour values are the hour plus one, so 10 is nine
    // o'clock and 24 is 23. In the last case the day leaves c and d, both hours pass, and the type
    // drops d.
    struct Case {
        const char* name;
        bool byDay;
        std::vector<int> codes;
        std::vector<int> hours;
        std::string expected;
    } cases[] = {
        {"nothing on", false, {-1}, {-1}, "abcd"},
        {"empty lists are off too", false, {}, {}, "abcd"},
        {"day only", true, {-1}, {-1}, "cd"},
        {"hour 9 (value 10)", false, {-1}, {10}, "bc"},
        {"type 1003 within the group", false, {1003}, {-1}, "bc"},
        {"type 1017", false, {1017}, {-1}, "c"},
        {"day, hours 9 and 23, type 1003", true, {1003}, {10, 24}, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FileRecord> out;
        // Null day bounds switch the day filter off. The call returns 1 in each case, also when
        // nothing is filtered.
        EXPECT_EQ(FilterFileRecords(all, out, c.byDay ? &dayStart : nullptr, c.byDay ? &dayEnd : nullptr, events,
                                    c.codes, c.hours),
                  1);
        EXPECT_EQ(Names(out), c.expected);
        // Told by name, so the two strings must stay equal to the names in the table.
        const bool filtered = std::string(c.name) != "nothing on" && std::string(c.name) != "empty lists are off too";
        for (const FileRecord& record : out)
            EXPECT_EQ(record.previewPath[0] == '\0', filtered) << "only a filtered copy drops its preview";
    }
}

TEST(PreviewPassWorker, CapturesTheFirstPageAndAlwaysPostsDone)
{
    EnsureApplication();
    // More groups than one page takes, so that the capture count below shows where the pass stops.
    std::vector<FileRecord> list;
    for (int i = 0; i < 12; ++i)
        list.push_back(RecordAt(5, 8, i, 1000, ("g" + std::to_string(i)).c_str()));

    Collector collector;
    CPreviewPass pass(&collector);
    std::vector<std::string> seen;
    std::thread::id workerThread;
    // Runs on the worker's thread and writes to this function's variables. The test reads them
    // only after the done message has arrived, when the worker has finished its captures.
    pass.SetCapture([&](const FileRecord& record, const PluginName& plugin, std::string& picture,
                        const std::function<bool()>&) {
        workerThread = std::this_thread::get_id();
        seen.push_back(record.paths[0]);
        // The name is built from both the group and the plugin, so one comparison shows that both
        // reached the capture.
        picture = std::string("/tmp/preview-") + record.paths[0] + "-" + plugin.name;
        return true;
    });
    PluginName plugin{};
    std::strcpy(plugin.name, "fendra_cobalt.so");
    ASSERT_TRUE(pass.Start(list, plugin));
    // Sleeps until an event comes and leaves only on the done message; a pass that posted none
    // would hang here.
    while (collector.previewDone == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(seen.size(), size_t(CPreviewPass::kPageSize));
    EXPECT_NE(workerThread, std::this_thread::get_id());
    const auto pictures = pass.TakePictures();
    ASSERT_EQ(pictures.size(), size_t(CPreviewPass::kPageSize));
    // Each picture comes with the index of its group in the list.
    EXPECT_EQ(pictures[3], (std::pair<int, std::string>(3, "/tmp/preview-g3-fendra_cobalt.so")));
    // Taking the pictures empties the store, so a second call has none to give.
    EXPECT_TRUE(pass.TakePictures().empty());

    // A pass stopped half-way still tells the window it ended, but its
    // message is no longer current: whoever stopped it owns the window now.
    CEvent release;
    // Never finishes by itself: it returns only when the pass reports a stop. Nothing sets the
    // event, so the wait is just a pause between two looks.
    pass.SetCapture([&](const FileRecord&, const PluginName&, std::string&, const std::function<bool()>& stop) {
        while (!stop())
            release.Wait(1);
        return false;
    });
    // Without this the loop below would end at once on the first pass's message.
    collector.previewDone = 0;
    ASSERT_TRUE(pass.Start(list, plugin));
    pass.Stop();
    while (collector.previewDone == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(pass.TakePictures().empty());
    // Checked first, since only the done message's wParam is meant for IsCurrent.
    ASSERT_EQ(collector.posted.back().message, unsigned(WM_PREVIEW_DONE));
    EXPECT_FALSE(pass.IsCurrent(collector.posted.back().wParam));
}
