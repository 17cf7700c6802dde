#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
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

namespace {

std::vector<std::string> keptAside() {
    std::vector<std::string> out;
    for (const auto& name : fs::listNames(SUPPORT_DIR))
        if (name.rfind("events.log.damaged-", 0) == 0) out.push_back(SUPPORT_DIR + "/" + name);
    return out;
}

} // namespace

// A log that is not a log is kept aside, never dropped, and the new log and
// the command-line dump both say so.
TEST_F(EventLogTest, ADamagedLogIsKeptAsideAndSaidSo) {
    static const char raw[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";
    const std::string halfBinary(raw, sizeof raw - 1);
    const std::string big(fs::kMaxLogFileBytes + 1, 'x');
    struct Case {
        const char* label;
        std::function<void()> plant;
        std::string keptBytes; // empty: a folder
    } cases[] = {
        {"random bytes", [&] { (void)fs::writeAtomic(EventLog::path(), halfBinary); }, halfBinary},
        {"one line over the size cap", [&] { (void)fs::writeAtomic(EventLog::path(), big); }, big},
        {"a folder in its place", [] { fs::makeDirs(EventLog::path()); }, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::removeTree(SUPPORT_DIR);
        orvtest::useScratchSupportDir();
        c.plant();
        if (!c.keptBytes.empty()) {
            const std::string dump = EventLog::dump();
            EXPECT_EQ(dump.find("No events recorded yet"), std::string::npos) << dump;
            EXPECT_NE(dump.find("could not be read"), std::string::npos) << dump;
        }
        EventLog::record("a.b", "c");
        auto ls = lines(readLog());
        ASSERT_EQ(ls.size(), 2u);
        EXPECT_NE(ls[0].find("log.damaged  events.log could not be read"), std::string::npos) << ls[0];
        EXPECT_TRUE(ls[1].ends_with("a.b  c"));
        const auto kept = keptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(ls[0].find(kept[0]), std::string::npos);
        if (c.keptBytes.empty()) {
            EXPECT_TRUE(fs::isDirectory(kept[0]));
        }
        else EXPECT_EQ(fs::readFile(kept[0]), c.keptBytes);
    }
}

// Long details keep the log under its own read cap, so a healthy log is
// never kept aside as damaged; one line past the line cap is cut.
TEST_F(EventLogTest, LongLinesAreTrimmedBySizeNotKeptAside) {
    const std::string detail(8 << 10, 'd');
    for (int i = 0; i < 200; ++i) EventLog::record("long.event", std::to_string(i) + " " + detail);
    const std::string text = readLog();
    EXPECT_LE(text.size(), EventLog::maxBytes);
    EXPECT_TRUE(keptAside().empty());
    auto ls = lines(text);
    ASSERT_FALSE(ls.empty());
    EXPECT_NE(ls.back().find("long.event  199 d"), std::string::npos);
    EXPECT_EQ(ls.front().find("log.damaged"), std::string::npos) << ls.front().substr(0, 80);

    EventLog::record("huge.event", std::string(EventLog::maxLineBytes * 3, 'h'));
    ls = lines(readLog());
    EXPECT_LE(ls.back().size(), EventLog::maxLineBytes);
    EXPECT_TRUE(ls.back().ends_with(" [cut]"));
}

TEST_F(EventLogTest, OnlyTheNewestDamagedCopiesAreKept) {
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(fs::writeAtomic(EventLog::path(), std::string("\xff\xfe damaged ") + std::to_string(i)));
        // Each damaged log last written a minute after the one before.
        const struct timeval when[2] = {{1'700'000'000 + 60 * i, 0}, {1'700'000'000 + 60 * i, 0}};
        ASSERT_EQ(::utimes(EventLog::path().c_str(), when), 0);
        EventLog::record("a.b", std::to_string(i));
        readLog();
    }
    const auto kept = keptAside();
    ASSERT_EQ(kept.size(), EventLog::maxDamagedCopies);
    std::vector<std::string> held;
    for (const auto& k : kept) held.push_back(fs::readFile(k).value_or(""));
    for (int i = 3; i < 6; ++i)
        EXPECT_NE(std::find(held.begin(), held.end(), std::string("\xff\xfe damaged ") + std::to_string(i)), held.end())
            << i;
}

// A detail that is not UTF-8 is written escaped, so the log stays text and
// is never kept aside because of one odd event.
TEST_F(EventLogTest, ADetailThatIsNotUtf8IsEscapedNotTheLogLost) {
    EventLog::record("first.event", "ok");
    EventLog::record("odd.event", std::string("caf\xc3\xa9 \xff\xfe end"));
    EventLog::record("last.event", "ok");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_TRUE(ls[1].ends_with("odd.event  caf\xc3\xa9 \\xFF\\xFE end")) << ls[1];
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(EventLogTest, ALineCutShortKeepsTheNextEventOnItsOwnLine) {
    ASSERT_TRUE(fs::writeAtomic(EventLog::path(), "2026-01-01 1:00:00 am  first.event  ok\n2026-01-01 1:00:01 am  cut.sh"));
    EventLog::record("next.event", "whole");
    auto ls = lines(readLog());
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_EQ(ls[1], "2026-01-01 1:00:01 am  cut.sh");
    EXPECT_TRUE(ls[2].ends_with("  next.event  whole")) << ls[2];
}

// The log is the person's data: private, and never read or written through a link.
TEST_F(EventLogTest, TheLogIsPrivateAndNeverFollowsALink) {
    EventLog::record("a.b", "c");
    readLog();
    struct stat st{};
    ASSERT_EQ(::stat(EventLog::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(SUPPORT_DIR.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string secret = fs::home() + "/secret.txt";
    ASSERT_TRUE(fs::writeAtomic(secret, "private words\n"));
    fs::removeFile(EventLog::path());
    ASSERT_EQ(::symlink(secret.c_str(), EventLog::path().c_str()), 0);
    EventLog::record("d.e", "f");
    const std::string text = readLog();
    EXPECT_EQ(text.find("private words"), std::string::npos) << text;
    EXPECT_EQ(fs::readFile(secret), "private words\n");
    EXPECT_TRUE(fs::isRegularFile(EventLog::path()));
}

TEST_F(EventLogTest, ASupportFolderThatIsALinkIsNotWrittenThrough) {
    const std::string elsewhere = fs::home() + "/elsewhere";
    ASSERT_TRUE(fs::makeDirs(elsewhere));
    fs::removeTree(SUPPORT_DIR);
    ASSERT_EQ(::symlink(elsewhere.c_str(), SUPPORT_DIR.c_str()), 0);
    EventLog::record("a.b", "c");
    EventLog::q().sync([] {});
    EXPECT_TRUE(fs::listNames(elsewhere).empty());
}

constexpr int kLinesPerProcess = 40;

// The other process: a fresh copy of this binary on the same log.
ORV_TEST_HELPER(eventLogChildLines) {
    orvtest::useScratchSupportDir();
    for (int i = 0; i < kLinesPerProcess; ++i) EventLog::record("child.event", std::to_string(i));
    EventLog::q().sync([] {});
    return 0;
}

TEST_F(EventLogTest, ConcurrentProcessesKeepEachOthersLines) {
    constexpr int perProcess = kLinesPerProcess;
    const int child = orvtest::startHelper("eventLogChildLines");
    ASSERT_GT(child, 0);
    for (int i = 0; i < perProcess; ++i) EventLog::record("parent.event", std::to_string(i));
    EventLog::q().sync([] {});
    ASSERT_EQ(orvtest::waitHelper(child), 0);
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
    for (const auto& c : cases) {
        EXPECT_EQ(EventLog::isInterruptedWrite(c.name), c.matches) << c.name;
    }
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

TEST_F(EventLogTest, SweepRemovesFreshTemporariesOnlyWhenTheirWriterEnded) {
    // A kill cut the write short seconds ago: its writer is gone, so the age rule need not wait.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    auto hex = [](pid_t pid) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", unsigned(pid));
        return std::string(buf);
    };
    const std::string dir = orvtest::scratchRoot() + "/prefs";
    const std::string dead = "com.zentrova.orvelline.plist.sb-" + hex(child) + "-0-1f";
    const std::string own = "com.zentrova.orvelline.plist.sb-" + hex(getpid()) + "-1-2f";
    const std::string live = "com.zentrova.orvelline.plist.sb-" + hex(getppid()) + "-2-3f";
    const std::string otherDomain = "com.other.app.plist.sb-" + hex(child) + "-3-4f";
    for (const auto& name : {dead, own, live, otherDomain}) ASSERT_TRUE(fs::writeAtomic(dir + "/" + name, "x"));

    const double now = platform::Clock::wall();
    EXPECT_EQ(EventLog::sweepInterruptedWrites(dir, 600, now, "com.zentrova.orvelline."),
              std::vector<std::string>{dead});
    for (const auto& kept : {own, live, otherDomain}) EXPECT_TRUE(fs::exists(dir + "/" + kept)) << kept;
    EXPECT_FALSE(fs::isAbandonedTemp("events.log.sb-new1")); // no process number: left to the age rule
}

TEST_F(EventLogTest, SelfTestPasses) {
    std::vector<std::string> failed;
    int checks = 0;
    EventLog::selfTest([&](const std::string& name, bool ok) {
        ++checks;
        if (!ok) failed.push_back(name);
    });
    EXPECT_EQ(checks, 12);
    EXPECT_TRUE(failed.empty()) << failed.front();
}
