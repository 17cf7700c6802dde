#include <gtest/gtest.h>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Queue.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

std::string readLog() {
    EventLog::q().sync([] {});
    return fs::readFile(EventLog::path()).value_or("");
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        out.push_back(text.substr(start, lf - start));
    return out;
}

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { orvtest::useScratchSupportDir(); }
};

} // namespace

TEST_F(EventLogTest, LineFormatAndEmptyDetail) {
    EventLog::record("icons.hide", "3 items");
    EventLog::record("stage.closed");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_TRUE(ls[0].ends_with("  icons.hide  3 items")) << ls[0];
    EXPECT_TRUE(ls[1].ends_with("  stage.closed")) << ls[1];
    EXPECT_TRUE(ls[0].find(" am  ") != std::string::npos || ls[0].find(" pm  ") != std::string::npos) << ls[0];
}

TEST_F(EventLogTest, ControlCharactersCannotForgeALine) {
    EventLog::record("move.landed", "ok\n2026-01-01 1:00:00 am  forged.event  x\ttab");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_NE(ls[0].find("ok\\n2026-01-01 1:00:00 am  forged.event  x\\ttab"), std::string::npos);
}

TEST_F(EventLogTest, CapKeepsTheNewest599Lines) {
    std::string text;
    for (int i = 0; i < 599; ++i) text += "old line " + std::to_string(i) + "\n";
    ASSERT_TRUE(fs::writeAtomic(EventLog::path(), text));
    EventLog::record("new.event", "last");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 599u);
    EXPECT_EQ(ls.front(), "old line 1");
    EXPECT_TRUE(ls.back().ends_with("new.event  last"));
}

TEST_F(EventLogTest, InvalidUtf8LogIsReplacedByTheNewLine) {
    ASSERT_TRUE(fs::writeAtomic(EventLog::path(), std::string("bad \xff\xfe bytes\n")));
    EventLog::record("a.b", "c");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_TRUE(ls[0].ends_with("a.b  c"));
}

TEST_F(EventLogTest, ConcurrentProcessesKeepEachOthersLines) {
    constexpr int perProcess = 40;
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < perProcess; ++i) EventLog::record("child.event", std::to_string(i));
        EventLog::q().sync([] {});
        _exit(0);
    }
    for (int i = 0; i < perProcess; ++i) EventLog::record("parent.event", std::to_string(i));
    EventLog::q().sync([] {});
    int status = 0;
    waitpid(child, &status, 0);
    auto text = readLog();
    auto ls = lines(text);
    EXPECT_EQ(ls.size(), size_t(2 * perProcess));
}

TEST_F(EventLogTest, RecordIfChangedWritesOnlyChangesPerId) {
    EventLog::recordIfChanged("reading.a", "1");
    EventLog::recordIfChanged("reading.a", "1");
    EventLog::recordIfChanged("reading.b", "2");
    EventLog::recordIfChanged("reading.a", "1", true);
    EventLog::recordIfChanged("reading.a", "3");
    EXPECT_EQ(lines(readLog()).size(), 4u);
}

TEST_F(EventLogTest, RecordOnChangeHoldsBackAndCounts) {
    orvtest::VirtualTime vt;
    for (int i = 0; i < 3; ++i) EventLog::recordOnChange("conceal27.apply", "same");
    EventLog::recordOnChange("conceal27.apply", "changed");
    platform::Clock::advance(601);
    EventLog::recordOnChange("conceal27.apply", "changed");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_TRUE(ls[0].ends_with("conceal27.apply  same"));
    EXPECT_TRUE(ls[1].ends_with("changed (2 identical lines held back since the last one)")) << ls[1];
    EXPECT_TRUE(ls[2].ends_with("conceal27.apply  changed"));
}

TEST(EventLogVerdict, HeartbeatBoundaryLogs) {
    EXPECT_EQ(EventLog::repeatVerdict(true, 599.9, 600), EventLog::RepeatVerdict::hold);
    EXPECT_EQ(EventLog::repeatVerdict(true, 600, 600), EventLog::RepeatVerdict::log);
    EXPECT_EQ(EventLog::repeatVerdict(false, 0, 600), EventLog::RepeatVerdict::log);
}

TEST_F(EventLogTest, DumpTrimsOrSaysNotMeasured) {
    EXPECT_EQ(EventLog::dump(), "No events recorded yet (" + EventLog::path() +
                                    ").\nThis is NOT MEASURED rather than clean: the log starts at the first "
                                    "launch of the build that added it.");
    ASSERT_TRUE(fs::writeAtomic(EventLog::path(), "\n  line one\nline two\n\n"));
    EXPECT_EQ(EventLog::dump(), "line one\nline two");
}

TEST(EventLogSweep, ShapeOfInterruptedWrites) {
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {{"events.log.sb-1a2b-old1", true}, {"icon-plan.json.sb-x9", true},
                 {"a.plist.sb-ABC-12", true},       {"notes.sb-backup", false},
                 {"keep.json", false},              {"events.log.sb-", false},
                 {"events.log.sb-a_b", false},      {"events.txt.sb-1", false}};
    for (const auto& c : cases) EXPECT_EQ(EventLog::isInterruptedWrite(c.name), c.matches) << c.name;
}

TEST_F(EventLogTest, SweepAgeBoundaryAndOnlySupportFolderLogs) {
    const double now = 2'000'000'000;
    auto make = [](const std::string& path, double mtime) {
        ASSERT_TRUE(fs::writeAtomic(path, "x"));
        timeval t[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
        utimes(path.c_str(), t);
    };
    const std::string other = orvtest::scratchRoot() + "/other";
    make(other + "/a.json.sb-old", now - 601);
    make(other + "/b.json.sb-edge", now - 600);
    EXPECT_EQ(EventLog::sweepInterruptedWrites(other, 600, now), std::vector<std::string>{"a.json.sb-old"});
    EXPECT_TRUE(fs::exists(other + "/b.json.sb-edge"));
    EXPECT_EQ(readLog(), "");

    make(SUPPORT_DIR + "/events.log.sb-zz", now - 700);
    EXPECT_EQ(EventLog::sweepInterruptedWrites(SUPPORT_DIR, 600, now).size(), 1u);
    EXPECT_NE(readLog().find("log.sweep  cleared 1 leftover temp file(s) from interrupted writes"), std::string::npos);
}

TEST_F(EventLogTest, SelfTestPasses) {
    std::vector<std::string> failed;
    int checks = 0;
    EventLog::selfTest([&](const std::string& name, bool ok) {
        ++checks;
        if (!ok) failed.push_back(name);
    });
    EXPECT_EQ(checks, 11);
    EXPECT_TRUE(failed.empty()) << failed.front();
}
