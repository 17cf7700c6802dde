// Stored positions: the scan of the preference folders, the cached and
// bounded reads with the stall memory, the by-name child read and its wire
// format, and the write.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Preferences.hpp"
#include "tests/restore/RestoreTestSupport.hpp"

using namespace orv;
namespace bp = orv::BarPositions;

namespace {

class Positions : public orvtest::PositionsTest {
protected:
    static void writePlist(const std::string& path, const platform::ValueDict& dict) {
        ASSERT_TRUE(platform::fs::makeDirs(platform::fs::dirName(path)));
        ASSERT_TRUE(platform::fs::writeAtomic(path, platform::plist::encodeBinary(platform::Value(dict))).ok);
    }
    static std::string orvelline() { return ORV_BINARY_DIR "/Orvelline.app/Contents/MacOS/orvelline"; }
};

std::string script(const std::string& name, const std::string& body) {
    const std::string path = platform::fs::home() + "/" + name;
    EXPECT_TRUE(platform::fs::writeAtomic(path, "#!/bin/sh\n" + body + "\n", 0700).ok);
    return path;
}

TEST_F(Positions, TheScanListsPlainDomainsOnly) {
    writePlist(prefs() + "/com.example.plain.plist",
               {{"NSStatusItem Preferred Position Item-0", platform::Value(int64_t(1234))},
                {"SomethingElse", platform::Value(int64_t(5))},
                {"NSStatusItem Preferred Position Words", platform::Value("not a number")}});
    writePlist(prefs() + "/ByHost/com.example.hosted.0A1B2C3D-0000-1111-2222-333344445555.plist", {});
    writePlist(prefs() + "/com.apple.AddressBook.plist", {{"NSStatusItem Preferred Position A", platform::Value(1.0)}});
    writePlist(prefs() + "/com.apple.AMPLibraryAgent.plist", {});
    // A sandboxed app: its name is an entry of Containers, even with a plain file beside.
    writePlist(prefs() + "/com.nordvpn.macos.plist", {{"NSStatusItem Preferred Position Item-0", platform::Value(1.0)}});
    writePlist(platform::fs::home() + "/Library/Group Containers/group.x/Library/Preferences/group.x.plist", {});

    EXPECT_EQ(bp::preferenceDirectories(), (std::vector<std::string>{prefs(), prefs() + "/ByHost"}));
    const auto domains = bp::allDomains();
    auto has = [&](const std::string& d) { return std::find(domains.begin(), domains.end(), d) != domains.end(); };
    EXPECT_TRUE(has("com.example.plain"));
    EXPECT_TRUE(has("com.example.hosted"));
    EXPECT_TRUE(has("com.getdropbox.dropbox"));
    EXPECT_FALSE(has("com.apple.AddressBook"));
    EXPECT_FALSE(has("com.apple.AMPLibraryAgent"));
    EXPECT_FALSE(has("com.nordvpn.macos"));
    EXPECT_FALSE(has("group.x"));
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end()));
    EXPECT_TRUE(bp::sandboxedDomains().count("com.nordvpn.macos"));

    EXPECT_EQ(bp::read("com.example.plain"), (std::vector<StoredPosition>{{"com.example.plain", "Item-0", 1234}}));
    EXPECT_TRUE(bp::read("com.nordvpn.macos").empty());
    EXPECT_TRUE(bp::read("com.apple.AddressBook").empty());
    EXPECT_TRUE(bp::read("com.example.nofile").empty());
    const auto all = bp::readAll();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), bp::canonical));
    EXPECT_EQ(all, bp::readAll()) << "unchanged files read the same";
}

TEST_F(Positions, AnUnchangedFileIsParsedOnce) {
    const std::string path = prefs() + "/com.example.cached.plist";
    writePlist(path, {{"NSStatusItem Preferred Position Item-0", platform::Value(10.0)}});
    EXPECT_EQ(bp::read("com.example.cached").at(0).value, 10);
    const int parses = bp::ReadCache::parseCount();
    EXPECT_EQ(bp::read("com.example.cached").at(0).value, 10);
    EXPECT_EQ(bp::ReadCache::parseCount(), parses);
    writePlist(path, {{"NSStatusItem Preferred Position Item-0", platform::Value(20.0)}});
    EXPECT_EQ(bp::read("com.example.cached").at(0).value, 20);
    EXPECT_EQ(bp::ReadCache::parseCount(), parses + 1);
    EXPECT_TRUE(bp::ReadCache::has(path));

    ASSERT_TRUE(platform::fs::writeAtomic(path, "not a property list").ok);
    EXPECT_TRUE(bp::read("com.example.cached").empty());
    EXPECT_FALSE(bp::ReadCache::has(path)) << "a failed parse is never cached";
    EXPECT_FALSE(bp::stampOf(prefs() + "/com.example.none.plist").has_value());
}

TEST_F(Positions, AFileThatHangsIsRememberedAsStalled) {
    writePlist(prefs() + "/com.example.hangs.plist", {{"NSStatusItem Preferred Position Item-0", platform::Value(7.0)}});
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<int> opens{0};
    };
    auto gate = std::make_shared<Gate>();
    // The fixture's deadline (2 s) stands: a plain file's read meets it on a
    // loaded machine, and only the hanging file is made to miss it.
    bp::setFileReader([gate](const std::string& path) -> std::optional<std::string> {
        if (path.find("com.example.hangs") != std::string::npos) {
            ++gate->opens;
            std::unique_lock lock(gate->m);
            gate->cv.wait(lock, [&] { return gate->open; });
        }
        return platform::fs::readFile(path);
    });
    const auto reading = bp::readAllMeasured(std::vector<std::string>{"com.example.hangs", "com.getdropbox.dropbox"});
    EXPECT_EQ(reading.positions, (std::vector<StoredPosition>{{"com.getdropbox.dropbox", "Item-0", 930}}));
    EXPECT_EQ(reading.measured, (std::set<std::string>{"com.getdropbox.dropbox"}));
    EXPECT_EQ(bp::Stalled::all(), (std::vector<std::string>{"com.example.hangs"}));
    EXPECT_TRUE(bp::read("com.example.hangs").empty());
    EXPECT_EQ(gate->opens, 1) << "a stalled domain is not opened again";
    {
        std::lock_guard lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    bp::Stalled::forget("com.example.hangs");
    EXPECT_EQ(bp::read("com.example.hangs").size(), 1u);
}

// Files that are no plain preference file are not measured, at once: a link
// (to /dev/zero, endless), a FIFO, a sparse file past the cap.
TEST_F(Positions, FilesThatAreNoPlainPreferenceFileAreNotMeasured) {
    const std::string folder = prefs();
    ASSERT_TRUE(platform::fs::makeDirs(folder));
    ASSERT_EQ(::symlink("/dev/zero", (folder + "/com.evil.zero.plist").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder + "/com.evil.fifo.plist").c_str(), 0600), 0);
    {
        const std::string sparse = folder + "/com.evil.sparse.plist";
        ASSERT_TRUE(platform::fs::writeAtomic(sparse, "bplist00").ok);
        ASSERT_EQ(::truncate(sparse.c_str(), off_t(9) << 20), 0);
    }
    for (const char* domain : {"com.evil.zero", "com.evil.fifo", "com.evil.sparse"}) {
        bool measured = true;
        EXPECT_TRUE(bp::read(domain, measured).empty()) << domain;
        EXPECT_FALSE(measured) << domain;
    }
    EXPECT_TRUE(bp::Stalled::all().empty()) << "refused at once, never waited for";
}

TEST_F(Positions, TheWireFormat) {
    struct Num {
        double v;
        const char* text;
    } nums[] = {{1234, "1234.0"}, {0.1, "0.1"}, {-3, "-3.0"}, {1e21, "1e+21"}, {1234.5, "1234.5"}};
    for (const auto& n : nums) {
        EXPECT_EQ(bp::wireNumber(n.v), n.text);
        EXPECT_EQ(std::stod(bp::wireNumber(n.v)), n.v);
    }
    EXPECT_EQ(bp::parseWire("a\tItem-0\t12.5\n\nb\tx\ty\tz\t1\nc\tname\tnot\nd\t\t3\ne\tn\t4.0 \nf\tn\t-1e3\n"),
              (std::vector<StoredPosition>{{"a", "Item-0", 12.5}, {"d", "", 3}, {"f", "n", -1000}}));
}

TEST_F(Positions, TheByNameReadInAChildRun) {
    ASSERT_TRUE(platform::fs::isRegularFile(orvelline()));
    ASSERT_TRUE(platform::Preferences::setValue("NSStatusItem Preferred Position Item-0", platform::Value(4321.5),
                                                "com.example.byname"));
    auto r = bp::readByName({"com.example.byname", "com.nordvpn.macos", "com.apple.AddressBook", "com.example.absent",
                             "com.zentrova.orvelline"},
                            60, orvelline());
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"com.apple.AddressBook"}));
    EXPECT_EQ(r.positions, (std::vector<StoredPosition>{{"com.example.byname", "Item-0", 4321.5},
                                                        {"com.nordvpn.macos", "Item-0", 970}}));

    // A key that would write lines of its own is left out, and a line of a
    // domain not asked for is never taken.
    ASSERT_TRUE(platform::Preferences::setValue("NSStatusItem Preferred Position x\t1.0\ncom.victim.app\tItem-0",
                                                platform::Value(5.0), "com.example.byname"));
    r = bp::readByName({"com.example.byname"}, 60, orvelline());
    EXPECT_EQ(r.positions, (std::vector<StoredPosition>{{"com.example.byname", "Item-0", 4321.5}}));
    r = bp::readByName({"com.example.x"}, 60,
                       script("forges.sh", "printf 'com.example.x\\tItem-0\\t1.0\\ncom.victim.app\\tItem-0\\t2.0\\n'"));
    EXPECT_EQ(r.positions, (std::vector<StoredPosition>{{"com.example.x", "Item-0", 1}}));

    r = bp::readByName({"com.example.absent"}, 60, orvelline());
    EXPECT_EQ(r, bp::ByNameRead{});
    // Nothing to ask: no child at all, even with a tool that cannot run.
    r = bp::readByName({"com.apple.AddressBook", "com.zentrova.orvelline"}, 60, "/nonexistent");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"com.apple.AddressBook"}));
}

// Live time: the child's timeout runs on the clock, and here it must run out.
TEST(ByNameChild, ThatCannotRunOrHangs) {
    struct Row {
        std::string tool;
        bool failed, timedOut;
    } rows[] = {
        {"/nonexistent/tool", true, false},
        {platform::fs::home(), true, false},
        {script("hangs.sh", "trap '' TERM\nsleep 300"), false, true},
        {script("garbage.sh", "printf 'x\\ty\\n\\x01\\x02'"), false, false},
    };
    const std::string notExecutable = platform::fs::home() + "/plain.txt";
    ASSERT_TRUE(platform::fs::writeAtomic(notExecutable, "text", 0600).ok);
    for (const auto& r : rows) {
        const auto read = bp::readByName({"com.example.x"}, 0.5, r.tool);
        EXPECT_EQ(read.failed, r.failed) << r.tool;
        EXPECT_EQ(read.timedOut, r.timedOut) << r.tool;
        EXPECT_TRUE(read.positions.empty()) << r.tool;
    }
    EXPECT_TRUE(bp::readByName({"com.example.x"}, 0.5, notExecutable).failed);
}

TEST_F(Positions, QuickDomains) {
    const std::vector<std::string> known = {"a.keys", "b.idle", "c.running", "com.zentrova.orvelline"};
    EXPECT_EQ(bp::quickDomains(known, {"a.keys", "z.keys"}, {"c.running", "y.running"}),
              (std::vector<std::string>{"a.keys", "c.running", "com.zentrova.orvelline"}));
    EXPECT_EQ(bp::quickDomains(known, {"a.keys"}, {"b.idle"}),
              (std::vector<std::string>{"a.keys", "b.idle", "com.zentrova.orvelline"}));
}

TEST_F(Positions, WritingOnePosition) {
    EXPECT_TRUE(bp::write({"com.getdropbox.dropbox", "Item-0", 1500}));
    EXPECT_EQ(bp::value("com.getdropbox.dropbox", "Item-0"), 1500);
    EXPECT_EQ(bp::read("com.getdropbox.dropbox").at(0).value, 1500) << "the file's new stamp is read again";
    EXPECT_FALSE(bp::value("com.getdropbox.dropbox", "Never-Written").has_value());
    for (const auto& own : bp::ownDomains()) {
        EXPECT_FALSE(bp::write({own, "orvelline.logo", 1}));
        EXPECT_FALSE(bp::value(own, "orvelline.logo").has_value());
    }
}

} // namespace
