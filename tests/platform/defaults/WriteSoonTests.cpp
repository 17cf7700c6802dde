// Preferences written soon: read back at once by this process, in the file
// once the write-behind queue reaches them, in turn with everything handed
// to the queue, the last change of a key winning, and waited for by a
// normal exit.
#include <map>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/WriteBehindGate.hpp"

using platform::Defaults;
using platform::Value;
using platform::ValueDict;
using platform::defaults::DomainFile;
namespace fs = platform::fs;
using std::nullopt;

namespace {

std::string soonPrefs(const std::string& name) { return fs::home() + "/Library/Preferences/" + name + ".plist"; }

// The queue is still busy as the helper returns from main: only the exit's
// wait for it puts the value in the file.
ORV_TEST_HELPER(defaultsSetSoonThenEnds) {
    orvtest::holdWriteBehindUntilExit();
    Defaults::standard().setSoon("setSoonAtTheEnd", Value(int64_t(7)));
    return 0;
}

} // namespace

TEST(DefaultsWriteSoon, AChangeReadsBackAtOnceAndReachesTheFileBehindTheQueue) {
    const std::string path = soonPrefs("app.zentrova.test.soon");
    auto view = std::make_shared<DomainFile>(path);
    DomainFile other(path); // another process's view
    ASSERT_TRUE(view->write({{"kept", Value(1)}}));
    {
        orvtest::WriteBehindGate gate;
        view->writeSoon({{"flag", Value(true)}, {"kept", nullopt}});
        EXPECT_EQ(view->value("flag"), Value(true)) << "read back at once";
        EXPECT_EQ(view->value("kept"), nullopt);
        EXPECT_EQ(view->read(), (ValueDict{{"flag", true}}));
        EXPECT_TRUE(view->hasWaitingChanges());
        EXPECT_EQ(other.read(), (ValueDict{{"kept", 1}})) << "the writer did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_FALSE(view->hasWaitingChanges());
    EXPECT_EQ(other.read(), (ValueDict{{"flag", true}}));
    EXPECT_EQ(view->read(), other.read());
}

TEST(DefaultsWriteSoon, ChangesInARowLandAsTheLastOneLeftThem) {
    struct Case {
        const char* what;
        std::vector<DomainFile::Changes> soon;
        std::optional<DomainFile::Changes> atOnce; // a plain write after them, the queue still shut
        std::optional<ValueDict> file;             // absent: no file at all
    };
    const std::vector<Case> cases = {
        {"two flips in a row", {{{"c", Value(true)}}, {{"c", Value(false)}}}, nullopt, ValueDict{{"c", false}}},
        {"three flips in a row", {{{"c", Value(true)}}, {{"c", Value(false)}}, {{"c", Value(true)}}}, nullopt,
         ValueDict{{"c", true}}},
        {"set, then removed", {{{"c", Value(true)}}, {{"c", nullopt}}}, nullopt, nullopt},
        {"a plain write after them takes them along, its own key winning",
         {{{"c", Value(true)}, {"d", Value(1)}}},
         DomainFile::Changes{{"c", Value(false)}},
         ValueDict{{"c", false}, {"d", 1}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = soonPrefs("app.zentrova.test.soon.row" + std::to_string(n++));
        auto view = std::make_shared<DomainFile>(path);
        {
            orvtest::WriteBehindGate gate;
            for (const auto& changes : c.soon) view->writeSoon(changes);
            if (c.atOnce) {
                ASSERT_TRUE(view->write(*c.atOnce)) << c.what;
                EXPECT_EQ(DomainFile(path).readIfExists(), c.file) << c.what << ": written at once";
            }
            EXPECT_EQ(view->readIfExists(), c.file) << c.what << ": read back before the file has it";
            gate.releaseAndDrain();
        }
        EXPECT_EQ(DomainFile(path).readIfExists(), c.file) << c.what;
        EXPECT_EQ(view->readIfExists(), c.file) << c.what;
    }
}

// A change lands after every write handed to the queue before it and before
// every one handed in after it, however the view's writes are gathered.
TEST(DefaultsWriteSoon, AChangeKeepsItsTurnAmongTheQueuedWrites) {
    const std::string path = soonPrefs("app.zentrova.test.soon.turn");
    auto view = std::make_shared<DomainFile>(path);
    std::optional<Value> seenFirst, seenSecond;
    {
        orvtest::WriteBehindGate gate;
        view->writeSoon({{"step", Value(1)}});
        fs::WriteBehind::post([&] { seenFirst = DomainFile(path).value("step"); });
        view->writeSoon({{"step", Value(2)}});
        fs::WriteBehind::post([&] { seenSecond = DomainFile(path).value("step"); });
        gate.releaseAndDrain();
    }
    EXPECT_EQ(seenFirst, Value(1)) << "the second change did not pass the write between them";
    EXPECT_EQ(seenSecond, Value(2));
}

TEST(DefaultsWriteSoon, AReplaceDropsWhatWasWaiting) {
    const std::string path = soonPrefs("app.zentrova.test.soon.replace");
    auto view = std::make_shared<DomainFile>(path);
    {
        orvtest::WriteBehindGate gate;
        view->writeSoon({{"old", Value(1)}});
        ASSERT_TRUE(view->replace(ValueDict{{"new", 2}}));
        EXPECT_EQ(view->read(), (ValueDict{{"new", 2}}));
        gate.releaseAndDrain();
    }
    EXPECT_EQ(DomainFile(path).read(), (ValueDict{{"new", 2}}));
}

TEST(DefaultsWriteSoon, AWriteThatFailsIsToldAndTheValueReadsAsTheFileHasIt) {
    const std::string blocker = fs::home() + "/Library/NotAFolder";
    ASSERT_TRUE(fs::writeAtomic(blocker, "x"));
    auto view = std::make_shared<DomainFile>(blocker + "/app.zentrova.test.soon.plist");
    {
        orvtest::WriteBehindGate gate;
        view->writeSoon({{"k", Value(1)}});
        EXPECT_EQ(view->value("k"), Value(1));
        gate.releaseAndDrain();
    }
    EXPECT_EQ(view->value("k"), nullopt);
    EXPECT_FALSE(view->lastError().empty());
    EXPECT_FALSE(view->hasWaitingChanges());
}

TEST(DefaultsWriteSoon, ObserversHearAtOnceAndANormalExitWaitsForTheFile) {
    Defaults& d = Defaults::standard();
    std::vector<std::optional<Value>> heard;
    const auto token = d.observeKey("soonKey", [&](const std::optional<Value>& v) { heard.push_back(v); });
    {
        orvtest::WriteBehindGate gate;
        d.setSoon("soonKey", Value(true));
        d.removeSoon("soonKey");
        gate.releaseAndDrain();
    }
    d.removeKeyObserver(token);
    EXPECT_EQ(heard, (std::vector<std::optional<Value>>{Value(true), nullopt}));

    const auto run = orvtest::runHelper("defaultsSetSoonThenEnds");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(d.getInteger("setSoonAtTheEnd"), 7);
}

namespace {

platform::ValueArray calendarIds(int count, const std::string& prefix = "calendar-") {
    platform::ValueArray ids;
    for (int i = 0; i < count; ++i) ids.push_back(Value(prefix + std::to_string(i)));
    return ids;
}

} // namespace

// A set in a large domain costs its caller the changed key: the value reads
// back at once and the queue encodes and writes the domain. A small domain's
// set is in the file when it returns. Either way a value past the bounds is
// refused at once, naming its key.
TEST(DefaultsWriteSoon, ASetInALargeDomainIsEncodedAndWrittenBehindTheQueue) {
    struct Case {
        const char* what;
        int parts; // arrays of 12,000 strings, each under a value's bound
        bool behind;
    };
    for (const Case c : {Case{"small", 0, false}, Case{"near full", 3, true}}) {
        SCOPED_TRACE(c.what);
        Defaults* d = Defaults::suite(std::string("app.zentrova.test.large-set-") + (c.behind ? "full" : "small"));
        ASSERT_NE(d, nullptr);
        std::map<std::string, std::optional<Value>> fill{{"small", Value(1)}};
        for (int k = 0; k < c.parts; ++k) fill["part" + std::to_string(k)] = Value(calendarIds(12'000));
        ASSERT_TRUE(d->setMany(fill));
        Defaults::flushSoonWrites();
        DomainFile other(d->filePath()); // another process's view
        ASSERT_EQ(other.value("small"), Value(1));
        {
            orvtest::WriteBehindGate gate;
            EXPECT_TRUE(d->set("seat", Value(int64_t(3))));
            EXPECT_EQ(d->get("seat"), Value(int64_t(3))) << "read back at once";
            EXPECT_EQ(other.value("seat") == nullopt, c.behind) << "the file " << (c.behind ? "waits" : "has it");
            EXPECT_FALSE(d->set("huge", Value(calendarIds(50'000))));
            EXPECT_NE(d->lastError().find("\"huge\""), std::string::npos) << d->lastError();
            EXPECT_EQ(d->get("huge"), nullopt);
            gate.releaseAndDrain();
        }
        EXPECT_EQ(other.value("seat"), Value(int64_t(3)));
        EXPECT_EQ(other.value("huge"), nullopt);
        EXPECT_EQ(other.read().size(), size_t(c.parts) + 2);
        EXPECT_EQ(d->dictionaryRepresentation(), other.read());
    }
}
