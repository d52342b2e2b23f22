// The device event logs on hand-built files: the code tables of each log
// kind, day reads, truncated logs, the log kind taken from the file name, and
// folder walks that follow no links.
#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include "AmberEventLogs.h"
#include "AmberManager.h"
#include "FixtureTestSupport.h"

namespace {

// Builds event logs byte by byte, has them read through CMdvrLogReader or CAmberManager, and
// compares the reported events with a wanted list. The builders return plain bytes, so that a test
// can cut them before Write puts them in a temporary folder. Collect then gets each event through
// the callback and appends it to the vector passed as the user pointer. An event is reduced to
// category, code and year, and comparing whole vectors checks the order of the reports too.
struct Event {
    int category;
    int code;
    int year;
    bool operator==(const Event& o) const { return category == o.category && code == o.code && year == o.year; }
};

void Collect(const EventRecord* r, void* user)
{
    static_cast<std::vector<Event>*>(user)->push_back({r->category, r->code, r->time.wYear});
}

// Stores the lowest byte first: 0x2101 at offset 12 puts 0x01 in byte 12 and 0x21 in byte 13. The
// four bytes must already exist, as b is not grown.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// mdvr.log records: kind, type or flag bytes, on 2023-02-20 or the day after.
struct MdvrRecord { uint32_t kind; uint32_t type; int day; };

std::vector<uint8_t> MdvrLog(const std::vector<MdvrRecord>& records, uint32_t promised)
{
    // A header of 32 bytes, then 48 for each record. The record count in the header is the
    // caller's, so a log can promise more records than it holds.
    std::vector<uint8_t> b(32, 0);
    Put32(b, 4, promised);
    for (const MdvrRecord& r : records) {
        const size_t at = b.size();
        b.resize(at + 48, 0);
        b[at] = 23;
        b[at + 1] = 2;
        b[at + 2] = uint8_t(r.day);
        Put32(b, at + 8, r.kind);
        Put32(b, at + 12, r.type);
    }
    return b;
}

// One operation on 20 February of the year (since 2000), 10:30:05.
std::vector<uint8_t> OperateLog(uint8_t year)
{
    // One 32-byte record behind a 768-byte header; its time starts at byte 4 of the record and its
    // code at byte 12.
    std::vector<uint8_t> b(768 + 32, 0);
    const uint8_t time[6] = {year, 2, 20, 10, 30, 5};
    std::copy(time, time + 6, b.begin() + 768 + 4);
    Put32(b, 768 + 12, 0x20005);
    return b;
}

std::vector<Event> ReadFiles(const std::vector<std::string>& paths)
{
    std::vector<Event> events;
    std::vector<const char*> list;
    for (const std::string& p : paths)
        list.push_back(p.c_str());
    CAmberManager manager;
    EXPECT_EQ(manager.SearchEventFiles(list.data(), int(list.size()), &events, &Collect), 0);
    return events;
}

}  // namespace

TEST(AmberEventLog, DayReadsOfMdvrLogReportEveryKind)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "mdvr.log";
    const std::vector<MdvrRecord> records = {
        {10001, 1, 20}, {10001, 2, 20}, {10001, 3, 20}, {10001, 4, 20}, {10001, 24, 20}, {10001, 25, 20},
        {10001, 0x20002, 20}, {10001, 0x20003, 20}, {10000, 1, 20}, {10000, 3, 20}, {10000, 4, 20},
        {10002, 0x2101, 20},        // bytes 12, 13 = 0x01, 0x21
        {10001, 1, 21},             // another day
    };
    ASSERT_TRUE(Write(path, MdvrLog(records, uint32_t(records.size()))));
    std::vector<Event> events;
    CMdvrLogReader reader;
    reader.SetCallBack(&Collect, &events);
    reader.ReadDay(path.c_str(), 2023, 2, 20);
    // The record with 0x2101 gives three events, one for each bit set: bit 0 of byte 12 is 1017,
    // bits 0 and 5 of byte 13 are 1001 and 1006. The eight records of kind 10001 on the 20th give
    // only five events, so some types go unreported.
    const std::vector<Event> want = {{1, 2001, 2023}, {1, 2004, 2023}, {1, 2024, 2023}, {1, 2002, 2023},
                                     {1, 2003, 2023}, {3, 3001, 2023}, {3, 3003, 2023}, {2, 1017, 2023},
                                     {2, 1001, 2023}, {2, 1006, 2023}};
    EXPECT_EQ(events, want);
    events.clear();
    reader.Read(path.c_str());
    EXPECT_EQ(events, (std::vector<Event>{{2, 1017, 2023}, {2, 1001, 2023}, {2, 1006, 2023}}))
        << "a plain read reports alarms only";
}

TEST(AmberEventLog, TruncatedAndEmptyLogsStopAtTheLastWholeRecord)
{
    TempFolder tmp;
    // Each record sets a single alarm bit, so events can be counted as records. The header
    // promises 1000 records where two follow.
    std::vector<uint8_t> log = MdvrLog({{10002, 0x0100, 1}, {10002, 0x0200, 1}}, 1000);
    const std::string path = tmp.Path() + "mdvr.log";
    for (size_t cut : {size_t(0), size_t(31), size_t(32), size_t(79), size_t(80), size_t(127), log.size()}) {
        ASSERT_TRUE(Write(path, std::vector<uint8_t>(log.begin(), log.begin() + std::ptrdiff_t(cut))));
        // Cut at 79 the first record lacks a byte: (79 - 32) / 48 = 0. At 80 it is whole and gives
        // 1, at 127 still 1. Below 32 the unsigned subtraction would wrap, hence the separate
        // case.
        const size_t whole = cut < 32 ? 0 : (cut - 32) / 48;
        EXPECT_EQ(ReadFiles({path}).size(), whole) << "cut at " << cut;
    }
    for (size_t cut : {size_t(0), size_t(767), size_t(768), size_t(799), size_t(800)}) {
        const std::string bin = tmp.Path() + "Operate_1.bin";
        std::vector<uint8_t> b = OperateLog(23);
        ASSERT_TRUE(Write(bin, std::vector<uint8_t>(b.begin(), b.begin() + std::ptrdiff_t(cut))));
        EXPECT_EQ(ReadFiles({bin}).size(), cut == 800 ? 1u : 0u) << "cut at " << cut;
    }
}

TEST(AmberEventLog, TheKindOfALogComesFromItsFileName)
{
    TempFolder tmp;
    ASSERT_TRUE(CreateFolderTree(tmp.Path() + "Alarm_dumps/"));
    const std::string operate = tmp.Path() + "Alarm_dumps/Operate_20230220.bin";
    ASSERT_TRUE(Write(operate, OperateLog(23)));
    const std::string mdvr = tmp.Path() + "MDVR.LOG";
    ASSERT_TRUE(Write(mdvr, MdvrLog({{10002, 0x0100, 1}}, 1)));
    // The folder's "Alarm_" says nothing about the log; a full path to mdvr.log is read.
    EXPECT_EQ(ReadFiles({operate, mdvr, tmp.Path() + "notes.txt"}),
              (std::vector<Event>{{1, 2105, 2023}, {2, 1001, 2023}}));
    // This name has a log's prefix but not its extension, and gets no reader.
    std::unique_ptr<CEventLogReader> none(CreateEventLogReader((tmp.Path() + "Alarm_x.txt").c_str()));
    EXPECT_EQ(none, nullptr);
    CAmberManager manager;
    // A null list must be refused with 1 before any event is reported, as Collect would write
    // through the null user pointer.
    EXPECT_EQ(manager.SearchEventFiles(nullptr, 1, nullptr, &Collect), 1);
}

TEST(AmberEventLog, BinYearsCountFromTwoThousand)
{
    TempFolder tmp;
    const std::string path = tmp.Path() + "Operate_x.bin";
    for (uint8_t year : {uint8_t(0), uint8_t(23), uint8_t(99)}) {
        ASSERT_TRUE(Write(path, OperateLog(year)));
        EXPECT_EQ(ReadFiles({path}), (std::vector<Event>{{1, 2105, 2000 + year}}));
    }
}

TEST(AmberEventLog, SearchFollowsNoLinks)
{
    TempFolder tmp;
    const std::string folder = tmp.Path() + "rec/";
    ASSERT_TRUE(CreateFolderTree(folder));
    ASSERT_TRUE(Write(tmp.Path() + "elsewhere.bin", OperateLog(23)));
    // One link leads to a real log and the other, a level above the searched folder, to nothing.
    // The search must return 0 and report neither.
    ASSERT_EQ(symlink((tmp.Path() + "elsewhere.bin").c_str(), (folder + "Operate_link.bin").c_str()), 0);
    ASSERT_EQ(symlink((tmp.Path() + "missing").c_str(), (tmp.Path() + "mdvr.log").c_str()), 0);
    ASSERT_TRUE(Write(folder + "operate_real.BIN", OperateLog(23)));
    std::vector<Event> events;
    CAmberManager manager;
    EXPECT_EQ(manager.SearchEvent(folder.c_str(), &events, &Collect), 0);
    EXPECT_EQ(events, (std::vector<Event>{{1, 2105, 2023}})) << "only the real log, found whatever its case";
    events.clear();
    // The root has no parent folder and the second name no leading slash; both must still return
    // 0.
    EXPECT_EQ(manager.SearchEvent("/", &events, &Collect), 0);
    EXPECT_EQ(manager.SearchEvent("relative-folder", &events, &Collect), 0);
}
