// Domain files shared between processes: merge under the lock, stamp re-read,
// damaged files, where each domain lives, the platform UUID.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using platform::Defaults;
using platform::Value;
using platform::ValueDict;
using platform::defaults::DomainFile;
using platform::defaults::Host;
namespace fs = platform::fs;
using std::nullopt;

namespace {

std::string prefs(const std::string& name) { return fs::home() + "/Library/Preferences/" + name; }

constexpr int kKeys = 25;
constexpr const char* kConcurrentDomain = "app.zentrova.test.concurrent";

// Another program on the same Mac writing keys with its prefix.
ORV_TEST_HELPER(defaultsWritesKeys) {
    const char* prefix = std::getenv("KEY_PREFIX");
    if (!prefix) return 2;
    Defaults* d = Defaults::suite(kConcurrentDomain);
    for (int k = 0; k < kKeys; ++k)
        if (!d->set(prefix + std::to_string(k), k)) return 1;
    return 0;
}

ORV_TEST_HELPER(defaultsMarksLaunched) { return Defaults::standard().set("hasLaunchedBefore", true) ? 0 : 1; }

ORV_TEST_HELPER(defaultsPrintsUuid) {
    std::printf("%s", platform::defaults::platformUUID().c_str());
    return 0;
}

// A process about to end holds its view of a file, which it then removes
// with its lock: a write another thread asks for afterwards never lands.
ORV_TEST_HELPER(defaultsHeldViewWritesNothing) {
    const std::string path = prefs("app.zentrova.test.held.plist");
    auto view = DomainFile::at(path);
    if (!view->write({{"before", Value(1)}})) return 1;
    view->holdUntilExit();
    fs::removeFile(path);
    fs::removeFile(path + ".lock");
    std::atomic<bool> wrote{false};
    std::atomic<pid_t> writer{0};
    std::thread([&] {
        writer = ::gettid();
        view->write({{"after", Value(2)}});
        wrote = true;
    }).detach();
    // Until the write has landed or its thread waits on a lock (a futex).
    const auto waiting = [&] {
        const pid_t tid = writer.load();
        if (tid == 0) return false;
        auto call = fs::readFile("/proc/self/task/" + std::to_string(tid) + "/syscall");
        return call && call->rfind(std::to_string(SYS_futex) + " ", 0) == 0;
    };
    for (orvtest::Patience patience(120); patience.left() && !wrote && !waiting();)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("%d %d %d", int(wrote.load()), int(fs::exists(path)), int(fs::exists(path + ".lock")));
    std::fflush(stdout);
    std::_Exit(0);
}

std::vector<std::string> damagedFiles(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& name : fs::listNames(fs::dirName(path)))
        if (name.rfind(fs::baseName(path) + ".damaged-", 0) == 0) out.push_back(fs::join(fs::dirName(path), name));
    return out;
}

} // namespace

TEST(DefaultsFile, TwoProcessViewsWritingDifferentKeysKeepBoth) {
    const std::string path = prefs("app.zentrova.test.merge.plist");
    DomainFile mine(path), theirs(path);
    ASSERT_TRUE(mine.write({{"shared", Value(1)}}));
    EXPECT_EQ(theirs.read().size(), 1u); // both views now hold a cache
    ASSERT_TRUE(theirs.write({{"theirs", Value("t")}}));
    ASSERT_TRUE(mine.write({{"mine", Value("m")}, {"shared", nullopt}}));

    auto all = theirs.read();
    EXPECT_EQ(all, (ValueDict{{"mine", "m"}, {"theirs", "t"}}));
    EXPECT_EQ(mine.read(), all);
}

TEST(DefaultsFile, ConcurrentChildProcessesLoseNoKeys) {
    const std::string domain = kConcurrentDomain;
    const int a = orvtest::startHelper("defaultsWritesKeys", {"KEY_PREFIX=a"});
    const int b = orvtest::startHelper("defaultsWritesKeys", {"KEY_PREFIX=b"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(orvtest::waitHelper(a), 0);
    EXPECT_EQ(orvtest::waitHelper(b), 0);
    auto all = Defaults::suite(domain)->persistentDomain(domain);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), size_t(2 * kKeys));
}

TEST(DefaultsFile, ValueWrittenByAChildIsReadByTheParentAtOnce) {
    Defaults& d = Defaults::standard();
    ASSERT_TRUE(d.set("hasLaunchedBefore", false));
    EXPECT_EQ(d.getBool("hasLaunchedBefore"), false); // cached now
    Defaults::flushSoonWrites(); // on disk before the child starts
    ASSERT_EQ(orvtest::runHelper("defaultsMarksLaunched").exitCode, 0);
    EXPECT_EQ(d.getBool("hasLaunchedBefore"), true);
}

TEST(DefaultsFile, AViewHeldUntilExitLetsNoLaterWriteMakeTheFileAgain) {
    const auto run = orvtest::runHelper("defaultsHeldViewWritesNothing");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "0 0 0") << "wrote, file, lock";
    EXPECT_FALSE(fs::exists(prefs("app.zentrova.test.held.plist")));
}

TEST(DefaultsFile, ReadsNoticeAFileReplacedOrRewrittenInPlace) {
    const std::string path = prefs("app.zentrova.test.stamp.plist");
    DomainFile view(path);
    ASSERT_TRUE(view.write({{"v", Value(1)}}));
    EXPECT_EQ(view.value("v"), Value(1));

    // Replaced by someone else with an XML property list.
    ASSERT_TRUE(fs::writeAtomic(path, platform::plist::encodeXml(Value(ValueDict{{"v", 2}}))));
    EXPECT_EQ(view.value("v"), Value(2));

    // Rewritten in place: same inode, same size; only the mtime tells.
    const std::string bytes3 = platform::plist::encodeBinary(Value(ValueDict{{"v", 3}}));
    const std::string bytes4 = platform::plist::encodeBinary(Value(ValueDict{{"v", 4}}));
    ASSERT_EQ(bytes3.size(), bytes4.size());
    ASSERT_TRUE(fs::writeAtomic(path, bytes3));
    EXPECT_EQ(view.value("v"), Value(3));
    const auto before = view.stamp();
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes4.data(), bytes4.size()), ssize_t(bytes4.size()));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    EXPECT_EQ(view.value("v"), Value(4));
    EXPECT_EQ(view.stamp().inode, before.inode);

    // Removed: reads as empty.
    ASSERT_TRUE(fs::removeFile(path));
    EXPECT_EQ(view.value("v"), nullopt);
    EXPECT_FALSE(view.readIfExists());
}

TEST(DefaultsFile, DamagedFileIsMovedAsideAndReadsEmpty) {
    Defaults& d = *Defaults::suite("app.zentrova.test.damaged");
    const std::string path = d.filePath();
    const std::string junk = "this is not a property list";
    ASSERT_TRUE(fs::writeAtomic(path, junk));

    EXPECT_EQ(d.get("anything"), nullopt);
    EXPECT_NE(d.lastError().find("damaged"), std::string::npos) << d.lastError();
    auto aside = damagedFiles(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::readFile(aside[0]), junk); // kept, byte for byte
    EXPECT_NE(d.lastError().find(aside[0]), std::string::npos);

    ASSERT_TRUE(d.set("fresh", 1));
    EXPECT_EQ(d.persistentDomain(d.domain()), (ValueDict{{"fresh", 1}}));
}

TEST(DefaultsFile, WriteOverADamagedFileMovesItAsideFirst) {
    const std::string path = prefs("app.zentrova.test.damaged-write.plist");
    // A property list whose top level is not a dictionary counts as damaged too.
    const std::string array = platform::plist::encodeBinary(Value(platform::ValueArray{1, 2}));
    ASSERT_TRUE(fs::writeAtomic(path, array));
    DomainFile view(path);
    ASSERT_TRUE(view.write({{"k", Value(true)}}));
    auto aside = damagedFiles(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::readFile(aside[0]), array);
    EXPECT_EQ(view.read(), (ValueDict{{"k", true}}));
}

TEST(DefaultsFile, FileThatCannotBeReadIsNeverWrittenOver) {
    // A FIFO in the file's place: reading must not hang, and nothing replaces it.
    const std::string path = prefs("app.zentrova.test.fifo.plist");
    ASSERT_TRUE(fs::makeDirs(fs::dirName(path)));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    DomainFile view(path);
    EXPECT_TRUE(view.read().empty());
    EXPECT_FALSE(view.write({{"k", Value(1)}}));
    EXPECT_NE(view.lastError().find("not a regular file"), std::string::npos) << view.lastError();
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(damagedFiles(path).empty());
}

TEST(DefaultsFile, DomainsLiveWhereTheirKindSays) {
    using platform::defaults::domainPath;
    const std::string home = fs::home();
    EXPECT_EQ(domainPath("com.example.app"), home + "/Library/Preferences/com.example.app.plist");
    EXPECT_EQ(domainPath("NSGlobalDomain"), home + "/Library/Preferences/.GlobalPreferences.plist");
    EXPECT_EQ(domainPath(".GlobalPreferences"), home + "/Library/Preferences/.GlobalPreferences.plist");

    const std::string uuid = platform::defaults::platformUUID();
    EXPECT_EQ(domainPath("com.apple.controlcenter", Host::Current),
              home + "/Library/Preferences/ByHost/com.apple.controlcenter." + uuid + ".plist");
    EXPECT_EQ(domainPath("NSGlobalDomain", Host::Current),
              home + "/Library/Preferences/ByHost/.GlobalPreferences." + uuid + ".plist");

    // A sandboxed app keeps its domain in its container once the container exists.
    EXPECT_EQ(domainPath("app.zentrova.test.boxed"), home + "/Library/Preferences/app.zentrova.test.boxed.plist");
    ASSERT_TRUE(fs::makeDirs(home + "/Library/Containers/app.zentrova.test.boxed"));
    EXPECT_EQ(domainPath("app.zentrova.test.boxed"),
              home + "/Library/Containers/app.zentrova.test.boxed/Data/Library/Preferences/app.zentrova.test.boxed.plist");
    Defaults* boxed = Defaults::suite("app.zentrova.test.boxed");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->filePath(), domainPath("app.zentrova.test.boxed"));

    for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
        EXPECT_EQ(domainPath(bad), "") << bad;
    }
}

TEST(DefaultsFile, PlatformUUIDIsMadeOnceAndKeptWithTheMachine) {
    const std::string machine = fs::simmacRoot() + "/machine.json";
    ASSERT_TRUE(fs::writeAtomic(machine, R"({"model": "Mac15,3"})"));
    const std::string uuid = platform::defaults::platformUUID();
    ASSERT_EQ(uuid.size(), 36u);
    for (char c : uuid) {
        EXPECT_TRUE(c == '-' || std::isdigit(c) || (c >= 'A' && c <= 'F')) << uuid;
    }
    EXPECT_EQ(platform::defaults::platformUUID(), uuid);

    auto stored = nlohmann::json::parse(*fs::readFile(machine));
    EXPECT_EQ(stored["platformUUID"], uuid);
    EXPECT_EQ(stored["model"], "Mac15,3"); // other facts kept

    // A child process (another program on the same Mac) sees the same UUID.
    const auto child = orvtest::runHelper("defaultsPrintsUuid");
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.out, uuid);
}

TEST(DefaultsFile, AMachineFileWhoseIdentityIsNotAUUIDIsKeptAsideNotOverwritten) {
    const std::string machine = fs::simmacRoot() + "/machine.json";
    for (const char* bad : {R"({"platformUUID": 42, "model": "Mac15,3"})", R"({"platformUUID": "not-a-uuid"})"}) {
        ASSERT_TRUE(fs::writeAtomic(machine, bad));
        const std::string uuid = platform::defaults::platformUUID();
        EXPECT_EQ(uuid.size(), 36u) << bad;
        const auto aside = damagedFiles(machine);
        ASSERT_EQ(aside.size(), 1u) << bad;
        EXPECT_EQ(fs::readFile(aside.front()).value_or(""), bad) << "the damaged identity is kept as it was";
        EXPECT_EQ(nlohmann::json::parse(*fs::readFile(machine))["platformUUID"], uuid);
        for (const auto& f : aside) fs::removeFile(f);
    }
}

TEST(DefaultsFile, PlatformUUIDFromMachineFileIsUsedUpperCase) {
    ASSERT_TRUE(fs::writeAtomic(fs::simmacRoot() + "/machine.json",
                                R"({"platformUUID": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"})"));
    EXPECT_EQ(platform::defaults::platformUUID(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
}

// A preferences file that is a link is neither read through nor written over:
// its target's keys never become this domain's.
TEST(DefaultsFile, APreferencesFileThatIsALinkIsNotFollowed) {
    const std::string target = fs::home() + "/other.plist";
    ASSERT_TRUE(fs::writeAtomic(target, platform::plist::encodeXml(Value(ValueDict{{"token", Value("theirs")}}))));
    const std::string before = *fs::readFile(target);
    const std::string path = prefs("app.zentrova.test.link.plist");
    fs::makeDirs(fs::dirName(path));
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    DomainFile file(path);
    EXPECT_TRUE(file.read().empty());
    EXPECT_FALSE(file.write({{"mine", Value(1)}}));
    EXPECT_NE(file.lastError().find("symbolic link"), std::string::npos) << file.lastError();
    EXPECT_EQ(fs::readFile(target), before);
}

TEST(DefaultsFile, ALongArrayInABinaryFileReadsWholeAndInOrder) {
    const std::string path = prefs("app.zentrova.test.long.plist");
    platform::ValueArray ids;
    for (int i = 0; i < 5'000; ++i) ids.push_back(Value("calendar-" + std::to_string(i)));
    ASSERT_TRUE(fs::writeAtomic(path, platform::plist::encodeBinary(Value(ValueDict{{"ids", ids}}))));
    DomainFile view(path);
    const auto read = view.value("ids");
    ASSERT_TRUE(read && read->asArray());
    EXPECT_EQ(*read->asArray(), ids);
    ASSERT_TRUE(view.write({{"other", Value(1)}})); // a write keeps what it read
    DomainFile fresh(path);
    EXPECT_EQ(fresh.value("ids"), Value(ids));
}

namespace {

std::vector<std::string> refusedCopies(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& name : fs::listNames(fs::dirName(path)))
        if (name.rfind(fs::baseName(path) + ".refused-", 0) == 0) out.push_back(fs::join(fs::dirName(path), name));
    return out;
}

platform::ValueArray manyCalendarIds(int count) {
    platform::ValueArray ids;
    for (int i = 0; i < count; ++i) ids.push_back(Value("calendar-" + std::to_string(i)));
    return ids;
}

} // namespace

// A file holding one huge array: the array reads as absent with a sentence
// naming it, the other keys read, and the next write keeps the whole file
// aside before leaving the array out, so later writes cost the small rest.
TEST(DefaultsFile, AValueOverTheLimitReadsAsAbsentAndIsKeptAsideByTheNextWrite) {
    const std::string path = prefs("app.zentrova.test.huge.plist");
    const std::string original = platform::plist::encodeBinary(
        Value(ValueDict{{"calendarDisabledIDs", manyCalendarIds(50'000)}, {"small", Value(7)}}));
    ASSERT_TRUE(fs::writeAtomic(path, original));

    DomainFile view(path);
    EXPECT_EQ(view.value("calendarDisabledIDs"), nullopt);
    EXPECT_EQ(view.value("small"), Value(7));
    EXPECT_EQ(view.read(), (ValueDict{{"small", 7}}));
    EXPECT_NE(view.lastError().find("\"calendarDisabledIDs\""), std::string::npos) << view.lastError();
    EXPECT_EQ(fs::readFile(path), original); // a read changes nothing
    EXPECT_TRUE(refusedCopies(path).empty());

    ASSERT_TRUE(view.write({{"seat", Value(3)}}));
    const auto kept = refusedCopies(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::readFile(kept[0]), original);
    EXPECT_NE(view.lastError().find(kept[0]), std::string::npos) << view.lastError();
    DomainFile fresh(path);
    EXPECT_EQ(fresh.read(), (ValueDict{{"seat", 3}, {"small", 7}}));
    EXPECT_TRUE(fresh.lastError().empty()) << fresh.lastError();
    ASSERT_TRUE(view.write({{"seat", Value(4)}}));
    EXPECT_EQ(refusedCopies(path).size(), 1u);
}

// A large file's value over the bounds is left out before the file is
// decoded, never read: even text in it that would make the whole file
// unreadable leaves the other keys readable and the file where it is.
TEST(DefaultsFile, AValueOverTheLimitIsLeftOutOfALargeFileWithoutBeingDecoded) {
    struct Case {
        const char* what;
        const char* spoil; // bytes of one string in the huge array, written over
    };
    for (const Case c : {Case{"plain", nullptr}, Case{"holding text that is not UTF-8", "\xff\xfe"}}) {
        SCOPED_TRACE(c.what);
        const std::string path = prefs(std::string("app.zentrova.test.huge-unread-") + (c.spoil ? "spoilt" : "plain") + ".plist");
        std::string bytes = platform::plist::encodeBinary(Value(ValueDict{
            {"calendarDisabledIDs", manyCalendarIds(50'000)}, {"small", Value(7)}, {"name", Value("kept")}}));
        if (c.spoil) {
            const size_t at = bytes.find("calendar-4242");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 2, c.spoil);
            std::string why;
            ASSERT_FALSE(platform::plist::decode(bytes, &why)) << "decoded whole, the file is refused";
        }
        ASSERT_TRUE(fs::writeAtomic(path, bytes));

        DomainFile view(path);
        EXPECT_EQ(view.read(), (ValueDict{{"name", "kept"}, {"small", 7}}));
        EXPECT_EQ(view.value("calendarDisabledIDs"), nullopt);
        EXPECT_NE(view.lastError().find("\"calendarDisabledIDs\""), std::string::npos) << view.lastError();
        EXPECT_TRUE(damagedFiles(path).empty());
        EXPECT_EQ(fs::readFile(path), bytes);

        ASSERT_TRUE(view.write({{"seat", Value(3)}}));
        const auto kept = refusedCopies(path);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::readFile(kept[0]), bytes);
        EXPECT_EQ(DomainFile(path).read(), (ValueDict{{"name", "kept"}, {"seat", 3}, {"small", 7}}));
    }
}

// Writes past the bounds are refused with a sentence naming the key; the
// other keys of the same write land, and the refused key reads as before.
TEST(DefaultsFile, AWritePastTheBoundsIsRefusedNamingItsKey) {
    const std::string path = prefs("app.zentrova.test.bounded.plist");
    DomainFile view(path);
    ASSERT_TRUE(view.write({{"kept", Value(1)}}));

    EXPECT_FALSE(view.write({{"huge", Value(manyCalendarIds(50'000))}, {"fine", Value(2)}}));
    EXPECT_NE(view.lastError().find("\"huge\""), std::string::npos) << view.lastError();
    EXPECT_EQ(view.value("huge"), nullopt);
    EXPECT_EQ(DomainFile(path).read(), (ValueDict{{"fine", 2}, {"kept", 1}}));

    // Each under the value's limit, together past the domain's.
    const Value quarter(manyCalendarIds(12'000));
    ASSERT_LT(platform::defaults::approxEncodedBytes(quarter), platform::defaults::kMaxValueBytes);
    std::string refusedKey;
    for (int k = 0; k < 12 && refusedKey.empty(); ++k) {
        const std::string key = "part" + std::to_string(k);
        if (!view.write({{key, quarter}})) refusedKey = key;
    }
    ASSERT_FALSE(refusedKey.empty());
    EXPECT_NE(view.lastError().find("\"" + refusedKey + "\""), std::string::npos) << view.lastError();
    EXPECT_EQ(DomainFile(path).value(refusedKey), nullopt);

    // Written soon: refused at once, never queued.
    auto soon = DomainFile::at(prefs("app.zentrova.test.bounded-soon.plist"));
    soon->writeSoon({{"huge", Value(manyCalendarIds(50'000))}});
    EXPECT_FALSE(soon->hasWaitingChanges());
    EXPECT_EQ(soon->value("huge"), nullopt);
    EXPECT_NE(soon->lastError().find("\"huge\""), std::string::npos) << soon->lastError();
}

TEST(DefaultsFile, AnOversizedPreferencesFileIsMovedAsideUnparsed) {
    const std::string path = prefs("app.zentrova.test.big.plist");
    ASSERT_TRUE(fs::writeAtomic(path, std::string(fs::kMaxStateFileBytes + 1, ' ')));
    DomainFile file(path);
    EXPECT_TRUE(file.read().empty());
    EXPECT_EQ(damagedFiles(path).size(), 1u);
    EXPECT_NE(file.lastError().find("over the limit"), std::string::npos) << file.lastError();
}

TEST(DefaultsFile, DatesRoundTripExactlyBeforeAndAfter2001) {
    for (const double since1970 : {100.5, 0.0, -3.25, 978307199.5, 978307200.0, 978307200.75, 1'797'112'137.25}) {
        SCOPED_TRACE(since1970);
        const auto back = platform::plist::decode(
            platform::plist::encodeBinary(Value(ValueDict{{"when", Value::date(since1970)}})));
        ASSERT_TRUE(back);
        const Value* when = back->find("when");
        ASSERT_TRUE(when);
        EXPECT_EQ(when->asDate(), since1970);
    }
}

// A domain is read from its file once while it stays unchanged: reads,
// synchronize, this process's own sets and the writer that lands them all
// work from the loaded copy. Another process's change is read once, and seen.
TEST(DefaultsFile, AnUnchangedDomainIsReadFromItsFileOnce) {
    const std::string name = "app.zentrova.test.read-once";
    Defaults* store = Defaults::suite(name);
    ASSERT_NE(store, nullptr);
    const std::string path = store->filePath();
    ASSERT_TRUE(DomainFile(path).write({{"a", Value(1)}, {"seat", Value(300.0)}}));
    const auto readsSince = [&](uint64_t mark) { return DomainFile::fileReadsForTests(path) - mark; };
    const uint64_t start = DomainFile::fileReadsForTests(path);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(store->getInteger("a"), 1);
        EXPECT_TRUE(store->synchronize());
        EXPECT_EQ(store->dictionaryRepresentation().count("a"), 1u);
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(store->set("seat", Value(400.0 + i)));
        Defaults::flushSoonWrites(); // each set lands before the next
    }
    EXPECT_EQ(store->get("seat"), Value(404.0));
    EXPECT_EQ(readsSince(start), 1u) << "one read for the whole run so far";

    ASSERT_TRUE(DomainFile(path).write({{"a", Value(2)}})); // another process's view reads it too
    const uint64_t changed = DomainFile::fileReadsForTests(path);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(store->getInteger("a"), 2) << "the other's change is seen";
    EXPECT_EQ(store->get("seat"), Value(404.0));
    EXPECT_EQ(readsSince(changed), 1u) << "and read once";
    EXPECT_TRUE(store->removePersistentDomain(name));
}
