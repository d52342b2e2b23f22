// The folder search through the real engine and plug-ins on generated cards:
// result order, the first day folder, stale messages of a replaced worker,
// and folders that no plug-in knows.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include "AVPlay.h"
#include "FixtureTestSupport.h"
#include "FolderSearch.h"
#include "MessageEvent.h"
#include "TimeUtil.h"

namespace {

// Collects what a search posts, and what a main window would act on.
class Receiver : public QObject {
public:
    // Must be set before the search starts. While it is null, messages are still recorded and
    // counted, but none reaches acted.
    CFolderSearch* search = nullptr;
    std::vector<std::pair<unsigned, WPARAM>> received;
    std::vector<unsigned> acted;    // messages of the current worker
    int searchDone = 0;
    std::function<void(unsigned)> onActed;

    // Sorts messages into two lists: received takes each one posted, while acted takes those whose
    // WPARAM, the worker's id, is current at the moment of delivery, not of posting.
    bool event(QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return QObject::event(event);
        const auto* message = static_cast<CMessageEvent*>(event);
        received.emplace_back(message->Message(), message->WParam());
        // Counted before the check for the current worker, so the end of a replaced worker counts
        // too. A test that starts two searches therefore waits for 2.
        if (message->Message() == WM_SEARCH_DONE)
            ++searchDone;
        if (search && search->IsCurrent(message->WParam())) {
            // Recorded before the hook runs, because the hook may start another search and so make
            // this message's worker a replaced one.
            acted.push_back(message->Message());
            if (onActed)
                onActed(message->Message());
        }
        return true;
    }

    // The count is a total over the receiver's life, not since the last call. Each pass sleeps
    // until some event arrives and there is no time limit, so this suits searches that are sure to
    // end.
    void WaitForSearchDone(int count)
    {
        while (searchDone < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // With a time limit: a search that waits for ever would hold up its
    // owner's Stop and the test with it, so the test process ends as failed.
    void WaitForSearchDoneWithin(int count, std::chrono::seconds limit)
    {
        // The steady clock does not jump when the system time is set, so the limit holds.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (searchDone < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "FAILED: the search did not end within %lld s\n", (long long)limit.count());
                // Ends the process without running destructors, so the search object's own cleanup
                // cannot block here.
                std::_Exit(1);
            }
            // Without WaitForMoreEvents this returns when nothing is pending, so the deadline is
            // looked at even if no message ever comes.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
    }
};

// Returns the folder it was given, or an empty string when the generator fails; callers assert on
// that before they search. They pass a trailing slash, since they append names to the result
// directly.
std::string MakeCard(const std::string& out, int days)
{
    ProgramResult result = RunProgram({std::string(TRAMVUE_BIN_DIR) + "/fixturegen", "cobalt", "--out", out,
                                       "--days", std::to_string(days), "--channels", "4"});
    return result.status == 0 ? out : std::string();
}

// The two-day card is generated once and shared by the tests, which only read it. A test that adds
// files or links makes a card of its own.
class FolderSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; hence the statics.
        static int argc = 1;
        static char name[] = "folder_search_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // The engine is started once for the suite, before the first search, and shut down in
        // TearDownTestSuite before the card is deleted.
        AVPLAY_Initialize();
        card_ = new TempFolder;
        cardPath_ = MakeCard(card_->Path() + "card/", 2);
    }
    static void TearDownTestSuite()
    {
        AVPLAY_UnInitialize();
        delete card_;
    }

    static TempFolder* card_;
    // Stays empty when the generator failed, so each test that uses it asserts on it first.
    static std::string cardPath_;
};

TempFolder* FolderSearchTest::card_ = nullptr;
std::string FolderSearchTest::cardPath_;

// The date is fixed, so groups differ only in hour, minute and path, and a test can tell them
// apart by a one-letter path.
FileGroupRecord GroupAt(int hour, int minute, const char* path)
{
    FileGroupRecord group{};
    group.start = {2024, 3, 0, 5, uint16_t(hour), uint16_t(minute), 0, 0};
    // The record is zeroed above and the copy stops one short of MAX_PATH_LEN, which keeps the
    // path terminated.
    std::strncpy(group.paths[0], path, MAX_PATH_LEN - 1);
    group.count = 1;
    return group;
}

EventRecord EventAt(int hour, int minute, int code)
{
    EventRecord event{};
    event.time = {2024, 3, 0, 5, uint16_t(hour), uint16_t(minute), 0, 0};
    event.code = code;
    return event;
}

} // namespace

TEST_F(FolderSearchTest, CardSearchListsDaysAndTheFirstDaysGroupsInStartOrder)
{
    ASSERT_FALSE(cardPath_.empty());
    // Declared before the search, so it is destroyed after it and outlives whatever the search
    // still posts.
    Receiver receiver;
    CFolderSearch search(&receiver);
    receiver.search = &search;
    ASSERT_TRUE(search.Start(cardPath_, true));
    receiver.WaitForSearchDone(1);

    // The exact order matters: days first, then events, then the end, each of them once.
    EXPECT_EQ(receiver.acted, (std::vector<unsigned>{WM_DAYS_READY, WM_EVENTS_READY, WM_SEARCH_DONE}));
    EXPECT_STREQ(search.GetPluginName().name, "fendra_cobalt.so");

    const std::vector<DayRecord> days = search.CopyDayRecords();
    ASSERT_EQ(days.size(), 2u);
    const std::string firstDay = days[0].path;
    const std::vector<FileRecord> files = search.CopyFileRecords();
    // Without this, an empty result would pass the loop below unchecked.
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].paths[0]);
        // rfind with position 0 tests only the start of the string, so 0 means that the path
        // begins with the day folder.
        EXPECT_EQ(std::string(files[i].paths[0]).rfind(firstDay, 0), 0u) << "group outside the first day";
        // MakeCard asks for four channels, and a group counts one file for each.
        EXPECT_EQ(files[i].count, 4);
        EXPECT_EQ(files[i].previewPath[0], '\0');
        if (i > 0) {
            // Equal start times are allowed; only a step back in time fails.
            EXPECT_LE(CompareSystemTime(files[i - 1].start, files[i].start), 0);
        }
    }
    const std::vector<EventRecord> events = search.CopyEventRecords();
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(CompareSystemTime(events[i - 1].time, events[i].time), 0);
}

// A card opened at its top folder, from the command line or the folder dialog,
// as each family's recorder writes it: day folders beneath (dune's keep their
// files in the day folder or in a media folder within it).
TEST_F(FolderSearchTest, EveryFamilysCardOpenedAtItsTopFolderListsItsDaysAndGroups)
{
    // Both forms of amber must be taken by the same plug-in, so seven cards share six plug-ins.
    const struct Case {
        const char* family;
        const char* plugin;
    } cases[] = {
        {"amber-asf", "fendra_amber.so"}, {"amber-avi", "fendra_amber.so"}, {"basalt", "fendra_basalt.so"},
        {"cobalt", "fendra_cobalt.so"},   {"dune", "fendra_dune.so"},       {"ember", "fendra_ember.so"},
        {"flint", "fendra_flint.so"},
    };
    TempFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const std::string card = scratch.Path() + c.family + "/";
        ASSERT_EQ(RunProgram({std::string(TRAMVUE_BIN_DIR) + "/fixturegen", c.family, "--out", card, "--days", "2"})
                      .status,
                  0);
        Receiver receiver;
        CFolderSearch search(&receiver);
        receiver.search = &search;
        ASSERT_TRUE(search.Start(card, true));
        receiver.WaitForSearchDoneWithin(1, std::chrono::seconds(60));
        EXPECT_STREQ(search.GetPluginName().name, c.plugin);
        const std::vector<DayRecord> days = search.CopyDayRecords();
        ASSERT_EQ(days.size(), 2u);
        const std::vector<FileRecord> files = search.CopyFileRecords();
        EXPECT_FALSE(files.empty());
        // A prefix is enough here, as it also accepts files in a media folder within the first
        // day's folder.
        for (const FileRecord& file : files)
            EXPECT_EQ(std::string(file.paths[0]).rfind(days[0].path, 0), 0u) << file.paths[0];
    }
}

// The second argument of Start tells the two kinds of search apart: true lists the days of a card,
// false searches one day folder and leaves the list of days as it was.
TEST_F(FolderSearchTest, DaySearchKeepsTheDaysAndPostsNoDaysMessage)
{
    ASSERT_FALSE(cardPath_.empty());
    Receiver receiver;
    CFolderSearch search(&receiver);
    receiver.search = &search;
    search.Start(cardPath_, true);
    receiver.WaitForSearchDone(1);
    const std::vector<DayRecord> days = search.CopyDayRecords();
    ASSERT_EQ(days.size(), 2u);

    // Drops the card search's messages, so that the comparison below sees only those of the day
    // search.
    receiver.acted.clear();
    search.Start(days[1].path, false);
    // Two, because searchDone still holds the end of the card search.
    receiver.WaitForSearchDone(2);
    EXPECT_EQ(receiver.acted, (std::vector<unsigned>{WM_EVENTS_READY, WM_SEARCH_DONE}));
    EXPECT_EQ(search.CopyDayRecords().size(), 2u);
    const std::vector<FileRecord> files = search.CopyFileRecords();
    ASSERT_FALSE(files.empty());
    for (const FileRecord& file : files)
        EXPECT_EQ(std::string(file.paths[0]).rfind(days[1].path, 0), 0u);
}

TEST_F(FolderSearchTest, ASecondSearchDropsTheFirstWorkersLateMessages)
{
    ASSERT_FALSE(cardPath_.empty());
    Receiver receiver;
    CFolderSearch search(&receiver);
    receiver.search = &search;
    // The number of groups from one undisturbed search, to compare with the result after the
    // restart.
    size_t groupsOfOneSearch = 0;
    {
        Receiver once;
        CFolderSearch single(&once);
        once.search = &single;
        single.Start(cardPath_, true);
        once.WaitForSearchDone(1);
        groupsOfOneSearch = single.CopyFileRecords().size();
    }

    // The first worker's WM_SEARCH_DONE is already queued when the second
    // search starts; it arrives late and must change nothing.
    uint32_t firstId = 0;
    // Runs inside the receiver's event handler, so the second search starts while the first
    // worker's message is still being handled. The test on firstId lets this happen once;
    // otherwise the second worker's WM_EVENTS_READY would start a third search, and so on.
    receiver.onActed = [&](unsigned message) {
        if (message == WM_EVENTS_READY && firstId == 0) {
            // Read before Start, which puts a new worker with another id in place of this one.
            firstId = search.GetThreadId();
            search.Start(cardPath_, true);
        }
    };
    search.Start(cardPath_, true);
    // One end comes from each worker, the late one included.
    receiver.WaitForSearchDone(2);

    ASSERT_NE(firstId, 0u);
    int lateFromFirst = 0;
    for (const auto& [message, id] : receiver.received)
        if (message == WM_SEARCH_DONE && id == firstId)
            ++lateFromFirst;
    // Proves that the late message did arrive; otherwise the check on acted below could pass
    // without testing anything.
    EXPECT_EQ(lateFromFirst, 1);
    EXPECT_EQ(std::count(receiver.acted.begin(), receiver.acted.end(), unsigned(WM_SEARCH_DONE)), 1);
    // Groups left over from the first worker would make this number larger.
    EXPECT_EQ(search.CopyFileRecords().size(), groupsOfOneSearch);
}

TEST_F(FolderSearchTest, ALinkBackToTheCardDoesNotMakeTheSearchLoop)
{
    TempFolder scratch;
    const std::string card = MakeCard(scratch.Path() + "card/", 1);
    ASSERT_FALSE(card.empty());
    // This receiver has no search set, as the test only waits for the end and compares results.
    Receiver before;
    CFolderSearch first(&before);
    first.Start(card, true);
    before.WaitForSearchDone(1);
    const std::vector<DayRecord> days = first.CopyDayRecords();
    ASSERT_EQ(days.size(), 1u);
    const size_t groups = first.CopyFileRecords().size();
    // One link lies in the day folder and one at the top of the card, and both lead back to the
    // card. Followed blindly, the first gives day/loop/day/loop without end.
    ASSERT_EQ(symlink(card.c_str(), (std::string(days[0].path) + "loop").c_str()), 0);
    ASSERT_EQ(symlink(card.c_str(), (card + "again").c_str()), 0);

    Receiver after;
    CFolderSearch second(&after);
    second.Start(card, true);
    after.WaitForSearchDone(1);
    // The same counts as before the links: nothing is listed a second time through them.
    EXPECT_EQ(second.CopyDayRecords().size(), 1u);
    EXPECT_EQ(second.CopyFileRecords().size(), groups);
}

TEST_F(FolderSearchTest, ABadFirstFileAndAFifoNeitherHideNorHoldUpTheCard)
{
    TempFolder scratch;
    const std::string card = MakeCard(scratch.Path() + "card/", 1);
    ASSERT_FALSE(card.empty());
    size_t groups = 0;
    {
        // Counts the groups of the untouched card in a scope of its own, so that this search is
        // gone before the files are added.
        Receiver receiver;
        CFolderSearch clean(&receiver);
        clean.Start(card, true);
        receiver.WaitForSearchDoneWithin(1, std::chrono::seconds(60));
        groups = clean.CopyFileRecords().size();
        ASSERT_GT(groups, 0u);
    }
    // Named like recordings and sorted before the others: zeros, then a FIFO
    // that no one writes.
    const std::string day = card + "2023-01-15/";
    // If the day folder did not exist, this stream would fail silently, but mkfifo below would
    // fail too and stop the test.
    std::ofstream(day + "230115-000000-000004-10100P000000-0001.h264") << std::string(100, '\0');
    // Opening a FIFO for reading normally blocks until a writer opens it, so a search that simply
    // opened each file would hang here. That is why the waits in this test have a limit.
    ASSERT_EQ(mkfifo((day + "230115-000001-000004-10100P000000-0001.h264").c_str(), 0644), 0);

    Receiver receiver;
    CFolderSearch search(&receiver);
    receiver.search = &search;
    ASSERT_TRUE(search.Start(card, true));
    receiver.WaitForSearchDoneWithin(1, std::chrono::seconds(60));
    EXPECT_STREQ(search.GetPluginName().name, "fendra_cobalt.so");
    // Neither added file may appear as a group, nor cost the card one of its own.
    EXPECT_EQ(search.CopyFileRecords().size(), groups);
    search.Stop();      // what closing the main window does
}

TEST_F(FolderSearchTest, FoldersWithoutRecordingsEndEmpty)
{
    TempFolder scratch;
    // A card the engine could only be given cut short, which names another folder.
    const std::string longCard = MakeCard(scratch.Path() + std::string(240, 'x') + "/card/", 1);
    ASSERT_FALSE(longCard.empty());
    struct Case {
        const char* name;
        std::string folder;
    } cases[] = {
        {"empty folder", scratch.Path()},
        {"missing folder", scratch.Path() + "missing/"},
        {"path longer than the engine takes", longCard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        CFolderSearch search(&receiver);
        receiver.search = &search;
        // Start succeeds even for a missing folder; that nothing was found shows only in the
        // messages and the empty lists.
        ASSERT_TRUE(search.Start(c.folder, true));
        receiver.WaitForSearchDone(1);
        // With no days found there is no WM_DAYS_READY, but the events message and the end still
        // come, so a waiting window is released.
        EXPECT_EQ(receiver.acted, (std::vector<unsigned>{WM_EVENTS_READY, WM_SEARCH_DONE}));
        EXPECT_TRUE(search.CopyFileRecords().empty());
        EXPECT_TRUE(search.CopyDayRecords().empty());
        EXPECT_EQ(search.GetPluginName().name[0], '\0');
    }
}

// Calls the static callbacks directly, with the search as their context pointer, so no worker,
// folder or receiver is needed.
TEST(FolderSearchCallbacks, GroupsAndEventsKeepTimeOrderAndArrivalOrderOnTies)
{
    CFolderSearch search(nullptr);
    const FileGroupRecord groups[] = {GroupAt(10, 0, "a"), GroupAt(9, 0, "b"), GroupAt(10, 0, "c"),
                                      GroupAt(8, 0, "d"), GroupAt(11, 0, "e")};
    for (const FileGroupRecord& group : groups)
        CFolderSearch::FileCallBack(&group, &search);
    std::string order;
    for (const FileRecord& file : search.CopyFileRecords())
        order += file.paths[0];
    // By hour this is d 8, b 9, a and c 10, e 11. Since a arrived before c, it stays in front.
    EXPECT_EQ(order, "dbace");

    std::vector<std::pair<int, std::string>> named;
    // Notes each call with the name it was given, and turns a null name into a text that differs
    // from an empty one.
    search.SetEventNamer([&](int code, const char* ioName) {
        named.emplace_back(code, ioName ? ioName : "(none)");
        return QString::number(code);
    });
    const EventRecord events[] = {EventAt(10, 0, 1003), EventAt(9, 0, 1017), EventAt(10, 0, 1003)};
    for (const EventRecord& event : events)
        CFolderSearch::EventCallBack(&event, &search);
    std::vector<int> codes;
    for (const EventRecord& event : search.CopyEventRecords())
        codes.push_back(event.code);
    // The 9:00 event moves to the front although it arrived second.
    EXPECT_EQ(codes, (std::vector<int>{1017, 1003, 1003}));
    // No folder was checked, so the I/O names are empty; 1017 gets none.
    ASSERT_EQ(named.size(), 3u);
    // The namer's calls are in order of arrival, not of time, so the first is 1003 and the second
    // 1017.
    EXPECT_EQ(named[0].second, "");
    EXPECT_EQ(named[1].second, "(none)");
    // Three events but two different codes, so a repeated code adds no second name.
    EXPECT_EQ(search.CopyEventNames().size(), 2u);
}
