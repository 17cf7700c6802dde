// Preferences written soon: read back at once by this process, in the file
// once the write-behind queue reaches them, in turn with everything handed
// to the queue, the last change of a key winning, and waited for by a
// normal exit.
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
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

ORV_TEST_HELPER(defaultsSetThenEnds) {
    orvtest::holdWriteBehindUntilExit();
    Defaults::standard().set("setAtTheEnd", Value(int64_t(8)));
    Defaults::standard().set("setAtTheEnd", Value(int64_t(9)));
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

// A set costs its caller the changed key, in a small domain as in a large
// one: the value reads back at once and the queue encodes and writes the
// domain. A value past the bounds is refused at once, naming its key.
TEST(DefaultsWriteSoon, ASetInALargeDomainIsEncodedAndWrittenBehindTheQueue) {
    struct Case {
        const char* what;
        int parts; // arrays of 12,000 strings, each under a value's bound
        bool behind;
    };
    for (const Case c : {Case{"small", 0, true}, Case{"near full", 3, true}}) {
        SCOPED_TRACE(c.what);
        Defaults* d = Defaults::suite(std::string("app.zentrova.test.large-set-") + (c.parts ? "full" : "small"));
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

// A plain set is written behind too: a normal exit waits for it, the last
// value of the key winning.
TEST(DefaultsWriteSoon, ANormalExitWaitsForAPlainSet) {
    const auto run = orvtest::runHelper("defaultsSetThenEnds");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(DomainFile(Defaults::standard().filePath()).value("setAtTheEnd"), Value(int64_t(9)));
    Defaults::standard().remove("setAtTheEnd");
    Defaults::flushSoonWrites();
}

// Sets of one key in a row while the queue is busy land as one write of
// the last value: a job handed in after them finds it in the file.
TEST(DefaultsWriteSoon, SetsOfOneKeyInARowLandAsOneWriteOfTheLast) {
    Defaults* d = Defaults::suite("app.zentrova.test.coalesce");
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->set("slider", Value(int64_t(0))));
    Defaults::flushSoonWrites();
    std::optional<Value> seen;
    {
        orvtest::WriteBehindGate gate;
        for (int64_t i = 1; i <= 20; ++i) ASSERT_TRUE(d->set("slider", Value(i)));
        EXPECT_EQ(d->getInteger("slider"), 20) << "read back at once";
        EXPECT_EQ(DomainFile(d->filePath()).value("slider"), Value(int64_t(0))) << "nothing on disk yet";
        fs::WriteBehind::post([&] { seen = DomainFile(d->filePath()).value("slider"); });
        gate.releaseAndDrain();
    }
    EXPECT_EQ(seen, Value(int64_t(20)));
    d->removePersistentDomain("app.zentrova.test.coalesce");
}

// A domain at its bound refuses a new key with one line for the whole run,
// naming what fills it, and tells the notice once.
TEST(DefaultsWriteSoon, AFullDomainIsToldOnceAndNamesWhatFillsIt) {
    const std::string path = soonPrefs("app.zentrova.test.full");
    // Filled to within a few bytes of the bound, as the domain counts them.
    ValueDict fill;
    size_t total = 0;
    for (int i = 0; total + 2100 < platform::defaults::kMaxDomainBytes; ++i) {
        const std::string key = "filler" + std::to_string(1000 + i);
        const Value v(std::string(2000, 'x'));
        total += platform::defaults::approxEncodedBytes(v) + key.size();
        fill[key] = v;
    }
    for (size_t pad = 2000; pad > 0; --pad) {
        const Value v(std::string(pad, 'y'));
        if (total + platform::defaults::approxEncodedBytes(v) + 3 + 8 <= platform::defaults::kMaxDomainBytes) {
            total += platform::defaults::approxEncodedBytes(v) + 3;
            fill["pad"] = v;
            break;
        }
    }
    ASSERT_TRUE(fs::writeAtomic(path, platform::plist::encodeBinary(Value(fill))));
    auto view = DomainFile::at(path);
    std::vector<std::string> told;
    DomainFile::setFullDomainNotice([&](const std::string& sentence) { told.push_back(sentence); });
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(view->writeKeys({{"NSStatusItem Preferred Position orvelline.logo", Value(100.0 + i)}}));
    const std::string log = testing::internal::GetCapturedStderr();
    DomainFile::setFullDomainNotice(nullptr);
    size_t lines = 0;
    for (size_t at = log.find("for a domain"); at != std::string::npos; at = log.find("for a domain", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("NSStatusItem Preferred Position orvelline.logo"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("the largest \"filler"), std::string::npos) << told[0];
    EXPECT_NE(view->lastError().find("not written"), std::string::npos) << "each refusal still answers";
    fs::removeFile(path);
}

namespace {

// A domain another program filled: 5,000 keys of about 250 characters,
// each entry 256 bytes as the domain counts them, so the 4,096 a load keeps
// fill its bound to the byte.
std::string filledDomain() {
    ValueDict fill;
    for (int i = 0; i < 5000; ++i) {
        const Value v{int64_t(i)};
        std::string key = "filled." + std::to_string(10000 + i) + ".";
        key.resize(256 - platform::defaults::approxEncodedBytes(v), 'k');
        fill[key] = v;
    }
    return platform::plist::encodeBinary(Value(fill));
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

// What a load leaves out is said in one line naming how many and where they
// go, once for the process however many views read the file; a change that
// cannot fit is refused to its caller, written soon or not, told once, and
// nothing of it reads back.
TEST(DefaultsWriteSoon, AFilledDomainIsSaidOnceAndRefusesWhatCannotFit) {
    // A name of its own each run: what is said once is said once per process.
    static int run = 0;
    const std::string name = "app.zentrova.test.filled-" + std::to_string(++run);
    const std::string path = soonPrefs(name);
    ASSERT_TRUE(fs::writeAtomic(path, filledDomain()));
    std::vector<std::string> told;
    DomainFile::setFullDomainNotice([&](const std::string& sentence) { told.push_back(sentence); });
    Defaults* store = Defaults::suite(name);
    ASSERT_NE(store, nullptr);
    int heard = 0;
    const auto token = store->observeKey("metricsEnabled", [&](const std::optional<Value>&) { ++heard; });

    testing::internal::CaptureStderr();
    const size_t kept = store->dictionaryRepresentation().size();
    DomainFile other(path); // another view of the same file: its writer's, say
    EXPECT_EQ(other.read().size(), kept);
    EXPECT_FALSE(store->setSoon("metricsEnabled", Value(true)));
    EXPECT_TRUE(store->domainFull());
    EXPECT_FALSE(store->set("metricsEnabled", Value(true)));
    EXPECT_FALSE(other.write({{"metricsEnabled", Value(true)}}));
    EXPECT_TRUE(other.lastRefusalFull());
    const std::string log = testing::internal::GetCapturedStderr();
    store->removeKeyObserver(token);
    DomainFile::setFullDomainNotice(nullptr);

    EXPECT_EQ(kept, 4096u);
    const std::string leftOut = "904 values are read as absent and kept";
    EXPECT_EQ(count(log, leftOut), 1u) << log;
    // The load's line, the refusal's and the at-once write's, which keeps the
    // file aside as the load's line said and leaves the 904 out.
    EXPECT_EQ(count(log, "\n"), 3u) << log;
    EXPECT_NE(log.find(name + ".plist.refused-<time>"), std::string::npos) << log;
    EXPECT_EQ(count(log, "904 values over the limit ("), 1u) << log;
    EXPECT_EQ(told.size(), 1u) << "one notice for the file, whichever view refused";
    EXPECT_EQ(store->get("metricsEnabled"), nullopt);
    EXPECT_EQ(heard, 0) << "no observer hears of a change that did not happen";
    EXPECT_FALSE(DomainFile::at(path)->hasWaitingChanges());
    Defaults::flushSoonWrites();
    EXPECT_FALSE(DomainFile(path).value("metricsEnabled"));

    // A change that fits still goes: a removal frees room.
    EXPECT_TRUE(store->removeSoon(store->dictionaryRepresentation().begin()->first));
    fs::removeFile(path);
    for (const auto& n : fs::listNames(fs::dirName(path)))
        if (n.rfind(name + ".plist.refused-", 0) == 0) fs::removeFile(fs::join(fs::dirName(path), n));
}

namespace {

constexpr const char* kSoonSeat = "NSStatusItem Preferred Position orvelline.logo";

// Another process stores the seat (a person's drag) or removes it.
ORV_TEST_HELPER(defaultsOtherProcessStoresSeat) {
    const char* seat = std::getenv("ORV_TEST_SEAT");
    DomainFile::Changes change{{kSoonSeat, nullopt}};
    if (seat && *seat) change[kSoonSeat] = Value(std::strtod(seat, nullptr));
    return DomainFile(std::getenv("ORV_TEST_DOMAIN_FILE")).write(change) ? 0 : 1;
}

} // namespace

// A seat this process wrote behind may land after another process stored
// a newer one for the same item: the newer one stays, and this process reads
// it from the moment it sees the file. A set this process makes after the
// other's still wins, and the other keys of the same write land either way.
TEST(DefaultsWriteSoon, AWriteLandingLateKeepsAKeyAnotherProcessChangedSince) {
    struct Case {
        const char* what;
        bool otherFirst;             // the other stores its seat before this process's set
        bool childProcess;           // the other is a process of its own, this one writes through a store
        std::optional<double> other; // absent: the other removes the seat
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"the other's seat came later: it stays", false, false, 700.0, 700.0},
        {"a drag in another process came later: it stays", false, true, 700.0, 700.0},
        {"the other removed the seat later: it stays removed", false, false, nullopt, nullopt},
        {"this process's set came later: it wins", true, false, 700.0, 500.0},
        {"this process's set came later than another process's drag: it wins", true, true, 700.0, 500.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "app.zentrova.test.soon.seat" + std::to_string(n++);
        Defaults* store = Defaults::suite(name);
        ASSERT_NE(store, nullptr);
        const std::string path = store->filePath();
        auto view = c.childProcess ? DomainFile::at(path) : std::make_shared<DomainFile>(path);
        ASSERT_TRUE(DomainFile(path).write({{kSoonSeat, Value(300.0)}}));
        ASSERT_EQ(c.childProcess ? store->get(kSoonSeat) : view->value(kSoonSeat), Value(300.0));
        const auto otherStores = [&] {
            if (!c.childProcess) {
                DomainFile::Changes change{{kSoonSeat, nullopt}};
                if (c.other) change[kSoonSeat] = Value(*c.other);
                ASSERT_TRUE(DomainFile(path).write(change));
                return;
            }
            const auto run = orvtest::runHelper(
                "defaultsOtherProcessStoresSeat",
                {"ORV_TEST_DOMAIN_FILE=" + path, "ORV_TEST_SEAT=" + (c.other ? std::to_string(*c.other) : "")});
            ASSERT_EQ(run.exitCode, 0) << run.out;
        };
        const auto reads = [&](const std::string& key) { return c.childProcess ? store->get(key) : view->value(key); };
        const std::optional<Value> expected = c.expected ? std::optional<Value>(Value(*c.expected)) : nullopt;
        {
            orvtest::WriteBehindGate gate;
            if (c.otherFirst) otherStores();
            if (c.childProcess) {
                ASSERT_TRUE(store->setMany({{kSoonSeat, Value(500.0)}, {"mine", Value(true)}}));
            } else {
                view->writeSoon({{kSoonSeat, Value(500.0)}, {"mine", Value(true)}});
            }
            if (!c.otherFirst) otherStores();
            EXPECT_EQ(reads(kSoonSeat), expected) << "read as the newer value before the write lands";
            gate.releaseAndDrain();
        }
        EXPECT_EQ(DomainFile(path).value(kSoonSeat), expected);
        EXPECT_EQ(reads(kSoonSeat), expected);
        EXPECT_EQ(DomainFile(path).value("mine"), Value(true));
        EXPECT_FALSE(view->hasWaitingChanges());
        EXPECT_TRUE(store->removePersistentDomain(name));
    }
}
