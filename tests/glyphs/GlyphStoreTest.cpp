// The glyph store's lookups, its own-logo guard and its archive on disk
// (damaged index, hand-deleted files, long names, a command-line run beside
// the app), and the refresh against the simulated Mac.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <future>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/glyphs/GlyphTestSupport.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/glyphs/GlyphTestSupport.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "tests/support/Patience.hpp"

using namespace orv;
using platform::Color;

namespace {

const std::string S = "\x01";

// Turns the main loop until `done` holds; the captures run on real threads.
template <class Pred>
bool settle(Pred done, double virtualSeconds = 0) {
    if (virtualSeconds > 0) platform::MainLoop::runFor(virtualSeconds);
    for (orvtest::Patience patience; patience.left() && !done();) {
        platform::MainLoop::runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

platform::Image picture(const Color& c) { return orvtest::imageOf(orvtest::bars({c, Color::white(0.3)})); }

class GlyphStoreTest : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        GlyphCapture::resetForTests();
        GlyphSetting::override.reset();
        GlyphArchive::claimLiveFolder(true);
        GlyphArchive::useFolder("");
        platform::Defaults::standard().remove(GlyphCapture::validatedKey);
    }
    void TearDown() override {
        GlyphStore::waitForArchive(); // no write of this test reaches the next one's folder
        platform::Defaults::standard().remove(GlyphCapture::validatedKey); // set by a capture that looked real
        GlyphArchive::claimLiveFolder(false);
        GlyphSetting::override.reset();
        GlyphCapture::resetForTests();
        BarTest::TearDown();
    }
    static std::string indexText() { return platform::fs::readFile(GlyphArchive::indexPath()).value_or(""); }
    // The archive's writes on disk and landed back in the stores.
    static void landArchive() {
        GlyphStore::waitForArchive();
        platform::Clock::advance(0);
    }
};

} // namespace

TEST(GlyphKeys, RoundHalvesAwayFromZero) {
    EXPECT_EQ(GlyphStore::glyphKey("a", 199.5), "a\x02" "200");
    EXPECT_EQ(GlyphStore::glyphKey("a", 200.4), "a\x02" "200");
    EXPECT_EQ(GlyphStore::glyphKey("a", -0.5), "a\x02" "-1");
    EXPECT_NE(GlyphStore::glyphKey("a", 10), GlyphStore::glyphKey("a", 40));
}

TEST(GlyphArchiveNames, SafeStableAndCapped) {
    const std::string id = "com.example" + S + "Probe";
    EXPECT_EQ(GlyphArchive::fileName(id), "com_example_Probe-8568244837937951435.png") << "the same name in every run";

    // 120 CJK characters: cut on a character boundary under the byte cap.
    std::string label;
    for (int i = 0; i < 120; ++i) label += "\xE6\xBC\xA2"; // U+6F22
    const std::string cjk = GlyphArchive::fileName("com.example" + S + label);
    EXPECT_LE(cjk.size(), 255u);
    EXPECT_LE(cjk.size(), GlyphArchive::nameBytes + 30);
    EXPECT_TRUE(platform::intl::isValidUtf8(cjk));
    EXPECT_TRUE(GlyphArchive::acceptableName(cjk));
    // Two identities sharing their first characters still differ.
    EXPECT_NE(cjk, GlyphArchive::fileName("com.example" + S + label + "x"));
    // Letters outside ASCII stay; punctuation, spaces and the separator do not.
    EXPECT_EQ(GlyphArchive::fileName("é. /" + S).substr(0, 6), "é____");

    for (const char* bad : {"../index-1.png", "a/b-1.png", "x-1.json", ".hidden-1.png", "..png", "", "name.png", "a-1x.png"})
        EXPECT_FALSE(GlyphArchive::acceptableName(bad)) << bad;
}

TEST(GlyphArchiveIndex, OneBadEntryIsSkippedNotTheArchive) {
    const std::string text = R"({"a\u0001One":{"file":"a_One-1.png","height":22,"live":false,"template":true,"width":16},)"
                             R"("b\u0001Two":{"file":"b_Two-2.png","height":22,"template":true,"width":16},)"
                             R"("c\u0001Three":{"file":"../../escape.png","height":22,"live":false,"template":true,"width":16},)"
                             R"("d\u0001Four":{"file":"d_Four-4.png","height":"22","live":false,"template":true,"width":16}})";
    int skipped = 0;
    const auto index = GlyphArchive::decodeIndex(text, &skipped);
    EXPECT_EQ(skipped, 3);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.begin()->first, "a" + S + "One");
    EXPECT_TRUE(index.begin()->second.isTemplate);
    // Round trip, sorted keys, no added white space.
    EXPECT_EQ(GlyphArchive::decodeIndex(GlyphArchive::encodeIndex(index)), index);
    EXPECT_EQ(GlyphArchive::encodeIndex(index).find(' '), std::string::npos);
    EXPECT_TRUE(GlyphArchive::decodeIndex("[1,2]").empty());
}

TEST_F(GlyphStoreTest, ArchiveSurvivesADamagedIndexAndAHandDeletedFile) {
    GlyphStore app;
    app.store("k1", "com.one" + S + "One", 100, picture(Color::black()));
    app.store("k2", "com.two" + S + "Two", 200, picture(Color::srgb(0.8, 0.1, 0.1)));
    landArchive();
    ASSERT_EQ(app.archivedCount(), 2);
    const auto index = GlyphArchive::loadIndex();
    const std::string twoFile = index.at("com.two" + S + "Two").file;

    // After an index that read whole, a file no entry names is swept.
    ASSERT_TRUE(platform::fs::writeAtomic(GlyphArchive::dir() + "/stray-1.png", "x"));
    GlyphStore tidy;
    EXPECT_TRUE(tidy.glyph("com.one" + S + "One"));
    EXPECT_FALSE(platform::fs::exists(GlyphArchive::dir() + "/stray-1.png"));

    // Damage one entry by hand: the good entry is kept, and nothing is swept,
    // not even the damaged entry's photograph.
    std::string text = indexText();
    const size_t at = text.find("\"live\":false", text.find("com.two"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "\"live\":\"no\"");
    ASSERT_TRUE(platform::fs::writeAtomic(GlyphArchive::indexPath(), text));
    ASSERT_TRUE(platform::fs::writeAtomic(GlyphArchive::dir() + "/stray-1.png", "x"));

    GlyphStore relaunched;
    EXPECT_TRUE(relaunched.glyph("com.one" + S + "One")) << "the good entry is kept";
    EXPECT_FALSE(relaunched.glyph("com.two" + S + "Two"));
    EXPECT_TRUE(platform::fs::exists(GlyphArchive::dir() + "/stray-1.png"));
    EXPECT_TRUE(platform::fs::exists(GlyphArchive::dir() + "/" + twoFile));
    EXPECT_NE(eventLogText().find("glyph.archive"), std::string::npos);

    // A PNG deleted by hand is written again, not turned into a live readout.
    const std::string oneFile = GlyphArchive::loadIndex().at("com.one" + S + "One").file;
    ASSERT_TRUE(platform::fs::removeFile(GlyphArchive::dir() + "/" + oneFile));
    GlyphStore third;
    EXPECT_FALSE(third.glyph("com.one" + S + "One"));
    third.store("k1", "com.one" + S + "One", 100, picture(Color::black()));
    landArchive();
    EXPECT_TRUE(platform::fs::exists(GlyphArchive::dir() + "/" + oneFile));
    EXPECT_FALSE(GlyphArchive::loadIndex().at("com.one" + S + "One").live);
}

TEST_F(GlyphStoreTest, ADamagedIndexIsKeptAsideAndNoPhotographIsLost) {
    const std::string one = "com.one" + S + "One", two = "com.two" + S + "Two";
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> damage;
    };
    const std::vector<Case> cases{
        {"the last byte cut off", [](const std::string& t) { return t.substr(0, t.size() - 1); }},
        {"over the size cap",
         [](const std::string& t) {
             return t.substr(0, t.size() - 1) + "," + std::string(GlyphArchive::maxIndexBytes, ' ') + "}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::fs::removeTree(GlyphArchive::dir());
        {
            GlyphStore app;
            app.store("k1", one, 100, picture(Color::black()));
            app.store("k2", two, 200, picture(Color::srgb(0.8, 0.1, 0.1)));
            landArchive();
        }
        const auto files = platform::fs::listNames(GlyphArchive::dir());
        auto everyPhotographKept = [&] {
            for (const auto& f : files) {
                if (f == "index.json") continue;
                EXPECT_TRUE(platform::fs::exists(GlyphArchive::dir() + "/" + f)) << f;
            }
        };
        const std::string damaged = c.damage(indexText());
        ASSERT_TRUE(platform::fs::writeAtomic(GlyphArchive::indexPath(), damaged));

        GlyphStore relaunched;
        EXPECT_FALSE(relaunched.glyph(one)) << "the archive starts empty";
        everyPhotographKept();
        // The damaged index is kept whole beside the photographs.
        std::vector<std::string> kept;
        for (const auto& n : platform::fs::listNames(GlyphArchive::dir()))
            if (n.rfind("index.json.damaged-", 0) == 0) kept.push_back(n);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(platform::fs::readFile(GlyphArchive::dir() + "/" + kept[0]).value_or(""), damaged);

        // A new photograph writes a new index; the next launch still sweeps
        // nothing while the damaged index is kept.
        relaunched.store("k3", "com.three" + S + "Three", 300, picture(Color::srgb(0, 0, 1)));
        landArchive();
        GlyphStore third;
        EXPECT_TRUE(third.glyph("com.three" + S + "Three"));
        everyPhotographKept();
    }
}

TEST_F(GlyphStoreTest, NothingIsWrittenThroughALinkedFolder) {
    const std::string id = "com.one" + S + "One";
    const std::string elsewhere = platform::fs::home() + "/elsewhere";
    ASSERT_TRUE(platform::fs::makeDirs(elsewhere));
    auto nothingElsewhere = [&] { return platform::fs::listNames(elsewhere).empty(); };

    // The glyphs folder is a link.
    platform::fs::removeTree(GlyphArchive::dir());
    ASSERT_TRUE(platform::fs::makeDirs(SUPPORT_DIR));
    ASSERT_EQ(::symlink(elsewhere.c_str(), GlyphArchive::dir().c_str()), 0);
    {
        GlyphStore app;
        app.store("k", id, 100, picture(Color::black()));
        landArchive();
        EXPECT_TRUE(app.glyph(id, 100.0)) << "kept in memory";
    }
    EXPECT_TRUE(nothingElsewhere());
    ASSERT_TRUE(platform::fs::removeFile(GlyphArchive::dir()));

    // The support folder holding it is a link.
    const std::string saved = SUPPORT_DIR;
    SUPPORT_DIR = platform::fs::home() + "/linked-support";
    ASSERT_EQ(::symlink(elsewhere.c_str(), SUPPORT_DIR.c_str()), 0);
    {
        GlyphStore app;
        app.store("k", id, 100, picture(Color::black()));
        landArchive();
    }
    EXPECT_TRUE(nothingElsewhere());
    EXPECT_FALSE(GlyphArchive::folderUsable());
    SUPPORT_DIR = saved;
    EXPECT_TRUE(GlyphArchive::folderUsable());
}

TEST_F(GlyphStoreTest, LinksInTheArchiveAreNeverReadAndAnUnreadableIndexIsKeptAside) {
    GlyphStore app;
    app.store("k1", "com.one" + S + "One", 100, picture(Color::black()));
    landArchive();
    const std::string file = GlyphArchive::loadIndex().at("com.one" + S + "One").file;
    const std::string dir = GlyphArchive::dir();

    // A photograph swapped for a link to a file elsewhere reads as absent.
    const std::string elsewhere = platform::fs::home() + "/elsewhere.png";
    ASSERT_TRUE(platform::fs::writeAtomic(elsewhere, *GlyphArchive::read(file)));
    ASSERT_TRUE(platform::fs::removeFile(dir + "/" + file));
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir + "/" + file).c_str()), 0);
    EXPECT_FALSE(GlyphArchive::read(file));
    EXPECT_FALSE(GlyphArchive::image(GlyphArchive::loadIndex().at("com.one" + S + "One")));

    // An index that is a link is refused and set aside; the archive starts empty.
    const std::string index = indexText();
    const std::string target = platform::fs::home() + "/index-elsewhere.json";
    ASSERT_TRUE(platform::fs::writeAtomic(target, index));
    ASSERT_TRUE(platform::fs::removeFile(GlyphArchive::indexPath()));
    ASSERT_EQ(::symlink(target.c_str(), GlyphArchive::indexPath().c_str()), 0);
    EXPECT_TRUE(GlyphArchive::loadIndex().empty());
    EXPECT_FALSE(platform::fs::exists(GlyphArchive::indexPath()));
    EXPECT_EQ(platform::fs::readFile(target).value_or(""), index) << "the link's target is left alone";

    // A command-line run reports an unreadable index and leaves it where it is.
    ASSERT_TRUE(platform::fs::writeAtomic(GlyphArchive::indexPath(), "[1,2]"));
    GlyphArchive::claimLiveFolder(false);
    GlyphArchive::useFolder("");
    EXPECT_TRUE(GlyphArchive::loadIndex().empty());
    EXPECT_EQ(indexText(), "[1,2]");
    GlyphArchive::claimLiveFolder(true);
    EXPECT_TRUE(GlyphArchive::loadIndex().empty());
    EXPECT_FALSE(platform::fs::exists(GlyphArchive::indexPath())) << "the app keeps it aside";
}

TEST_F(GlyphStoreTest, ACommandLineRunBesideTheAppNeverWritesTheArchive) {
    GlyphStore app;
    app.store("k", "com.one" + S + "One", 100, picture(Color::black()));
    landArchive();
    const std::string before = indexText();
    ASSERT_FALSE(before.empty());
    const auto files = platform::fs::listNames(GlyphArchive::dir());

    GlyphArchive::claimLiveFolder(false); // now a command-line run
    GlyphStore cli;
    EXPECT_TRUE(cli.glyph("com.one" + S + "One")) << "it reads the app's photographs";
    cli.store("k2", "com.two" + S + "Two", 300, picture(Color::srgb(0, 0, 1)));
    cli.store("k", "com.one" + S + "One", 100, picture(Color::srgb(0, 1, 0)));
    landArchive();
    EXPECT_TRUE(cli.glyph("com.two" + S + "Two", 300.0)) << "kept in memory";
    EXPECT_EQ(indexText(), before);
    auto after = platform::fs::listNames(GlyphArchive::dir());
    std::sort(after.begin(), after.end());
    auto expected = files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
}

TEST_F(GlyphStoreTest, ChangingPicturesTurnLiveAndStayOutOfTheArchive) {
    const std::string id = "com.clock" + S + "Clock";
    GlyphStore app;
    app.store("k", id, 100, picture(Color::black()));
    landArchive();
    const std::string file = GlyphArchive::loadIndex().at(id).file;
    const std::string once = indexText();
    app.store("k", id, 100, picture(Color::black()));
    landArchive();
    EXPECT_EQ(indexText(), once) << "identical bytes change nothing";
    app.store("k", id, 100, picture(Color::srgb(0.2, 0.6, 0.2)));
    landArchive();
    EXPECT_TRUE(GlyphArchive::loadIndex().at(id).live);
    EXPECT_FALSE(platform::fs::exists(GlyphArchive::dir() + "/" + file));
    EXPECT_EQ(app.liveReadoutCount(), 1);
    GlyphStore relaunched;
    EXPECT_FALSE(relaunched.glyph(id));
}

// A photograph stored again as it is leaves its file alone, in this store
// and in a fresh one; a file changed by hand since is read again, so only a
// picture that differs from what the file now holds is a live readout.
TEST_F(GlyphStoreTest, AnUnchangedPhotographLeavesItsFileAloneAndHandChangesAreSeen) {
    const std::string id = "com.clock" + S + "Clock";
    GlyphStore app;
    app.store("k", id, 100, picture(Color::black()));
    landArchive();
    const std::string file = GlyphArchive::dir() + "/" + GlyphArchive::loadIndex().at(id).file;
    const auto written = platform::fs::stampOf(file);
    ASSERT_TRUE(written.exists);
    app.store("k", id, 100, picture(Color::black()));
    GlyphStore relaunched;
    relaunched.store("k", id, 100, picture(Color::black()));
    landArchive();
    EXPECT_EQ(platform::fs::stampOf(file), written) << "not written again";
    EXPECT_FALSE(GlyphArchive::loadIndex().at(id).live);

    const auto black = GlyphArchive::png(picture(Color::black()));
    const auto green = GlyphArchive::png(picture(Color::srgb(0.2, 0.6, 0.2)));
    ASSERT_TRUE(black && green);
    struct Case {
        const char* what;
        std::string byHand;
        bool live;
    } cases[] = {{"the same bytes put back", *black, false}, {"another picture put in its place", *green, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::fs::writeAtomic(file, c.byHand));
        relaunched.store("k", id, 100, picture(Color::black()));
        landArchive();
        EXPECT_EQ(GlyphArchive::loadIndex().at(id).live, c.live) << c.what;
        EXPECT_EQ(platform::fs::exists(file), !c.live) << c.what;
    }
}

TEST_F(GlyphStoreTest, StoresNeverWaitOnTheArchiveAndItsWritesKeepTheirOrder) {
    const std::string id = "com.clock" + S + "Clock";
    GlyphStore app;
    // The writing queue held: each store returns and serves its picture at
    // once, and nothing is on disk yet.
    std::promise<void> open;
    GlyphStore::onArchiveQueueForTests([gate = open.get_future().share()] { gate.wait(); });
    app.store("k", id, 100, picture(Color::black()));
    EXPECT_TRUE(app.glyph(id, 100.0));
    app.store("k", id, 100, picture(Color::srgb(0.2, 0.6, 0.2)));
    EXPECT_FALSE(platform::fs::exists(GlyphArchive::indexPath()));
    EXPECT_EQ(app.archivedCount(), 0);
    open.set_value();
    landArchive();
    // In the order asked: the first picture archived, then the second, which
    // differs, turned it into a live readout.
    const auto index = GlyphArchive::loadIndex();
    ASSERT_EQ(index.count(id), 1u);
    EXPECT_TRUE(index.at(id).live);
    EXPECT_FALSE(platform::fs::exists(GlyphArchive::dir() + "/" + index.at(id).file));
    EXPECT_EQ(app.liveReadoutCount(), 1);
}

TEST_F(GlyphStoreTest, TheLaunchReadsTheArchiveOffTheMainThread) {
    const std::string one = "com.one" + S + "One", two = "com.two" + S + "Two";
    {
        GlyphStore first;
        first.store("k1", one, 100, picture(Color::black()));
        first.store("k2", two, 200, picture(Color::srgb(0.8, 0.1, 0.1)));
        landArchive();
    }
    // The queue held: the preload returns without reading, and lands later.
    GlyphStore launched;
    std::promise<void> open;
    GlyphStore::onArchiveQueueForTests([gate = open.get_future().share()] { gate.wait(); });
    launched.preloadArchive();
    EXPECT_FALSE(launched.archiveLoaded);
    EXPECT_EQ(launched.archivedCount(), 0);
    open.set_value();
    EXPECT_TRUE(settle([&] { return launched.archivedCount() == 2; }));
    EXPECT_TRUE(launched.glyph(one));

    // A lookup that comes before the landing waits for that read, not a second one.
    GlyphStore eager;
    std::promise<void> gate2;
    GlyphStore::onArchiveQueueForTests([gate = gate2.get_future().share()] { gate.wait(); });
    eager.preloadArchive();
    std::thread release([&] { gate2.set_value(); });
    EXPECT_TRUE(eager.glyph(two));
    release.join();
    EXPECT_EQ(eager.archivedCount(), 2);
    platform::MainLoop::runFor(0.01); // the preload's landing finds the store loaded
    EXPECT_EQ(eager.byIdentity.at(two).size(), 1u);
}

TEST_F(GlyphStoreTest, LookupRules) {
    GlyphStore s;
    s.archiveLoaded = true;
    const std::string id = "com.quenlow" + S + "Quenlow";
    const auto a = picture(Color::black()), b = picture(Color::srgb(0, 0, 1)), c = picture(Color::srgb(1, 0, 0));
    auto same = [](const std::optional<platform::Image>& x, const platform::Image& y) {
        return x && x->tiffRepresentation() == y.tiffRepresentation();
    };

    s.byIdentity[id] = {{1284, a, 1}};
    s.liveCount[id] = 2;
    EXPECT_TRUE(s.glyph(id, 1299.0));
    EXPECT_FALSE(s.glyph(id, 1300.0));
    EXPECT_FALSE(s.glyph(id, -4230.0));
    s.liveCount[id] = 1;
    EXPECT_TRUE(s.glyph(id, -4230.0));

    s.byIdentity[id] = {{100, a, 1}, {120, b, 2}, {300, c, 3}};
    EXPECT_TRUE(same(s.glyph(id, 200.0), c)) << "the one live item keeps its newest shot wherever it moved";
    s.liveCount[id] = 2; // two live items share the identity: the place tells them apart
    EXPECT_TRUE(same(s.glyph(id, 110.0), a)) << "a tie goes to the earlier shot";
    EXPECT_TRUE(same(s.glyph(id, std::nullopt), c)) << "without a place, the newest";
    EXPECT_FALSE(s.glyph(id, 200.0)) << "nothing within 15 points is nothing, not the nearest";

    s.byIdentity[id] = {{0, a, 1}};
    EXPECT_TRUE(s.glyph(id, 5000.0)) << "an archived shot serves any place";
    GlyphSetting::override = false;
    EXPECT_FALSE(s.glyph(id, 5000.0));

    // Replacing: within a point, and a placed shot replaces the archived one.
    GlyphSetting::override = true;
    GlyphArchive::claimLiveFolder(false);
    s.byIdentity[id] = {{0, a, 1}, {200.4, b, 2}};
    s.store("k", id, 200, c);
    ASSERT_EQ(s.byIdentity[id].size(), 1u);
    EXPECT_EQ(s.byIdentity[id][0].x, 200);
    s.store("k0", id, 0, a);
    EXPECT_EQ(s.byIdentity[id].size(), 2u);
}

// Items shift by a point whenever a width beside them changes: the store keeps
// the newest shot of each live item, not one per place it was ever seen at.
TEST_F(GlyphStoreTest, AnItemThatKeepsMovingKeepsOneShotPerLiveItem) {
    GlyphStore s;
    s.archiveLoaded = true;
    GlyphArchive::claimLiveFolder(false);
    const std::string one = "com.one" + S + "One", two = "com.two" + S + "Two";
    const auto newest = picture(Color::srgb(0, 0, 1));
    s.liveCount[one] = 1;
    s.liveCount[two] = 2;
    for (int x = 100; x < 160; ++x) {
        s.store(GlyphStore::glyphKey(one, x), one, x, x == 159 ? newest : picture(Color::black()));
        s.store(GlyphStore::glyphKey(two, x + 400), two, x + 400, picture(Color::black()));
    }
    EXPECT_EQ(s.byIdentity[one].size(), 1u);
    EXPECT_EQ(s.byIdentity[two].size(), 2u);
    EXPECT_EQ(s.count(), 3);
    EXPECT_TRUE(s.glyphs.count(GlyphStore::glyphKey(one, 159)));
    EXPECT_TRUE(s.glyphs.count(GlyphStore::glyphKey(two, 558)) && s.glyphs.count(GlyphStore::glyphKey(two, 559)));
    const auto shot = s.glyph(one, 100.0);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->tiffRepresentation(), newest.tiffRepresentation());
}

TEST_F(GlyphStoreTest, TheOwnLogoIsRefusedForOtherAppsOnceLogged) {
    GlyphStore s;
    s.archiveLoaded = true;
    const auto markOnBar = orvtest::imageOf(orvtest::drawn(30, 24, [](platform::Context& ctx) {
        ctx.setFillColor(Color::white(0.12));
        ctx.fillRect({0, 0, 30, 24});
        drawOrvellineMark(ctx, {6, 3, 18, 18}, Color::whiteColor(), false, false);
    }));
    const std::string other = "com.other" + S + "Thing";
    s.byIdentity[other] = {{0, markOnBar, 1}};
    EXPECT_FALSE(s.glyph(other));
    EXPECT_FALSE(s.glyph(other));
    EXPECT_TRUE(s.refusedIdentities.count(other));
    const std::string log = eventLogText();
    const size_t first = log.find("glyph.refused");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("glyph.refused", first + 1), std::string::npos) << "logged once";
    EXPECT_NE(log.find("com.other | Thing: the stored picture has the shape of a Orvelline mark"), std::string::npos);

    // The verdict follows the picture: a new shot of the item is judged anew.
    const auto plain = orvtest::imageOf(orvtest::filled(20, 20, Color::black()));
    s.byIdentity[other] = {{0, plain, 4}};
    EXPECT_TRUE(s.glyph(other)) << "a shot that is not the mark is served";
    s.byIdentity[other] = {{0, markOnBar, 5}};
    EXPECT_FALSE(s.glyph(other)) << "a mark-shaped shot is refused again";

    const std::string own = ORVELLINE_BUNDLE() + S + "Orvelline";
    s.byIdentity[own] = {{0, markOnBar, 2}};
    EXPECT_TRUE(s.glyph(own));
    const std::string solid = "com.solid" + S + "Square";
    s.byIdentity[solid] = {{0, orvtest::imageOf(orvtest::filled(20, 20, Color::black())), 3}};
    EXPECT_TRUE(s.glyph(solid));
}

TEST_F(GlyphStoreTest, RefreshPhotographsTheBarAndNotifiesOnce) {
    GlyphStore s;
    int notices = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        orvellineGlyphsUpdated, platform::Delivery::PostingThread, [&](const platform::Notification&) { ++notices; });
    s.refreshAndWait(false);
    EXPECT_EQ(Census::walksOnMainThread.load(), 0) << "the bar is walked off the main thread";
    const auto items = Census::menuBarItems();
    ASSERT_FALSE(items.empty());
    int counted = 0;
    for (const auto& [id, n] : s.liveCount) counted += n;
    EXPECT_EQ(counted, int(items.size())) << "every item the walk found is counted";
    EXPECT_GT(s.lastFromWindows, 0);
    EXPECT_EQ(s.lastFromWindows + s.lastFromBand, s.count());
    EXPECT_GE(s.count(), int(items.size()) - 2);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(GlyphCapture::everValidated());
    for (const auto& item : items)
        if (s.windowSourced.count(GlyphStore::glyphKey(item))) {
            EXPECT_TRUE(s.glyph(GlyphStore::identity(item), item.frame.minX()));
        }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// A label that carries a reading ("CPU 12% MEM 61%") names a new identity at
// every change: a refresh forgets the labels an app on the bar no longer
// shows, in memory and in the archive, and keeps those of apps not running.
TEST_F(GlyphStoreTest, ARefreshForgetsTheLabelsAnAppNoLongerShows) {
    GlyphStore s;
    s.refreshAndWait(false);
    landArchive();
    std::optional<BarItem> live;
    for (const auto& item : Census::menuBarItems())
        if (!GlyphStore::isOwnIdentity(GlyphStore::identity(item)) && GlyphStore::identity(item).rfind(S, 0) != 0)
            live = item;
    ASSERT_TRUE(live);
    const std::string id = GlyphStore::identity(*live);
    const std::string stale = id.substr(0, id.find(S)) + S + "CPU 99% MEM 1%";
    const std::string gone = "com.not.running" + S + "Gone";
    s.store(GlyphStore::glyphKey(stale, 300), stale, 300, picture(Color::black()));
    s.store(GlyphStore::glyphKey(gone, 400), gone, 400, picture(Color::srgb(0, 0, 1)));
    landArchive();
    ASSERT_TRUE(GlyphArchive::loadIndex().count(stale)) << "archived like any photograph";
    const std::string staleFile = GlyphArchive::loadIndex().at(stale).file;

    s.refreshAndWait(false);
    landArchive();
    EXPECT_FALSE(s.byIdentity.count(stale));
    EXPECT_FALSE(s.glyphs.count(GlyphStore::glyphKey(stale, 300)));
    EXPECT_FALSE(GlyphArchive::loadIndex().count(stale));
    EXPECT_FALSE(GlyphArchive::read(staleFile)) << "its file is removed";
    EXPECT_TRUE(s.byIdentity.count(gone)) << "an app that is not running keeps its photograph";
    EXPECT_TRUE(GlyphArchive::loadIndex().count(gone));
    EXPECT_TRUE(s.glyph(id, live->frame.minX()));
}

// The validation a refresh proves is written once: later refreshes, which
// land on the main thread, leave the preferences file alone.
TEST_F(GlyphStoreTest, ValidationIsWrittenOnceNotByEveryRefresh) {
    GlyphStore s;
    s.refreshAndWait(false);
    ASSERT_TRUE(GlyphCapture::everValidated());
    const std::string prefs = platform::Defaults::standard().filePath();
    const auto written = platform::fs::stampOf(prefs);
    ASSERT_TRUE(written.exists);
    s.refreshAndWait(false);
    ASSERT_GT(s.lastFromWindows, 0);
    EXPECT_EQ(platform::fs::stampOf(prefs), written);
    EXPECT_TRUE(GlyphCapture::everValidated());
}

TEST_F(GlyphStoreTest, AStoreThatIsGoneIsNotReachedByItsLateBlocks) {
    GlyphSetting::override = true;
    for (bool started : {false, true}) {
        auto store = std::make_unique<GlyphStore>();
        store->refreshIfStale(std::nullopt, true, false);
        ASSERT_TRUE(store->refreshing);
        if (started) platform::MainLoop::runFor(0); // the refresh begins; its captures are under way
        store.reset();
        // Whatever was posted runs now and finds no store (the sanitizer
        // stops the run on a touch of freed memory).
        for (int i = 0; i < 200; ++i) {
            platform::MainLoop::runFor(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    GlyphStore kept; // a live store still refreshes to the end
    kept.refreshIfStale(std::nullopt, true, false);
    EXPECT_TRUE(settle([&] { return !kept.refreshing; }));
}

TEST_F(GlyphStoreTest, RefreshGates) {
    GlyphStore s;
    GlyphSetting::override = false;
    s.refreshAndWait(false);
    EXPECT_EQ(s.refreshesRefusedByToggle, 1);
    s.refreshIfStale(std::vector<BarItem>{}, true, true);
    EXPECT_FALSE(s.refreshing);
    EXPECT_EQ(s.refreshesRefusedByToggle, 1);

    GlyphSetting::override = true;
    s.refreshIfStale(std::nullopt, false, false);
    EXPECT_FALSE(s.refreshing) << "never validated: an unforced refresh does not start";
    platform::Defaults::standard().set(GlyphCapture::validatedKey, platform::Value(true));
    s.lastRefresh = platform::Clock::wall() - 8;
    s.refreshIfStale(std::nullopt, false, false);
    EXPECT_FALSE(s.refreshing);
    s.lastRefresh = platform::Clock::wall() - 8.01;
    s.refreshIfStale(std::nullopt, false, false);
    EXPECT_TRUE(s.refreshing);
    s.refreshIfStale(std::nullopt, true, false); // one runs already: nothing more starts
    EXPECT_TRUE(settle([&] { return !s.refreshing; }));
    EXPECT_GT(s.count(), 0);
}

TEST_F(GlyphStoreTest, TheCurtainPassOpensOnceAndAPersonsCollapseWins) {
    GlyphStore s;
    std::vector<bool> applied;
    SettingsBridge::syncHide = [&] { applied.push_back(Curtain::collapsed()); };
    auto hidden = Census::menuBarItems();
    ASSERT_FALSE(hidden.empty());
    hidden.resize(1);
    hidden[0].frame = platform::Rect(-3000, 0, 30, 24);

    Curtain::setCollapsed(true);
    bool done = false;
    s.refresh(hidden, true, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(applied, (std::vector<bool>{false, true}));
    EXPECT_TRUE(Curtain::collapsed());

    // The person collapses the curtain while the pass waits: it is not touched again.
    applied.clear();
    done = false;
    s.refresh(hidden, true, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return !applied.empty(); }));
    ASSERT_EQ(applied, std::vector<bool>{false});
    Curtain::setCollapsed(true);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(applied, std::vector<bool>{false});

    // An open curtain, or the app's own hidden items, never open it.
    applied.clear();
    hidden[0].pid = platform::host::pid();
    done = false;
    s.refresh(hidden, true, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_TRUE(applied.empty());
    SettingsBridge::syncHide = nullptr;
}

TEST_F(GlyphStoreTest, TheCurtainPassPutsBackOnlyWhatItSet) {
    GlyphStore s;
    std::vector<bool> applied;
    SettingsBridge::syncHide = [&] { applied.push_back(Curtain::collapsed()); };
    auto hidden = Census::menuBarItems();
    ASSERT_FALSE(hidden.empty());
    hidden.resize(1);
    hidden[0].frame = platform::Rect(-3000, 0, 30, 24);

    // A person re-opens the curtain while the pass waits: it stays open.
    Curtain::setCollapsed(true);
    bool done = false;
    s.refresh(hidden, true, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return !applied.empty(); }));
    Curtain::setCollapsed(false);
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(applied, std::vector<bool>{false});
    EXPECT_FALSE(Curtain::collapsed());

    // The app quits while the pass has the curtain open: closed for the next launch.
    Curtain::setCollapsed(true);
    applied.clear();
    done = false;
    s.refresh(hidden, true, [&] { done = true; });
    ASSERT_TRUE(settle([&] { return !applied.empty(); }));
    ASSERT_FALSE(Curtain::collapsed());
    GlyphStore::closeCurtainLeftOpen();
    EXPECT_TRUE(Curtain::collapsed());
    ASSERT_TRUE(settle([&] { return done; }));
    EXPECT_EQ(applied, (std::vector<bool>{false, true})) << "put back once";
    GlyphStore::closeCurtainLeftOpen(); // nothing open any more: a no-op
    EXPECT_EQ(applied.size(), 2u);
    SettingsBridge::syncHide = nullptr;
}

TEST_F(GlyphStoreTest, TheUnaskedCurtainPassWaitsForThePersonsIdleTime) {
    auto hidden = Census::menuBarItems();
    ASSERT_FALSE(hidden.empty());
    hidden.resize(1);
    hidden[0].frame = platform::Rect(-3000, 0, 30, 24);
    platform::Defaults::standard().set(GlyphCapture::validatedKey, platform::Value(true));
    const auto savedIdle = BarServices::secondsSinceLastInput;
    for (double idle : {BarServices::inputIdleFloor - 1, BarServices::inputIdleFloor}) {
        SCOPED_TRACE(idle);
        BarServices::secondsSinceLastInput = [idle] { return idle; };
        int opened = 0;
        SettingsBridge::syncHide = [&] { opened += Curtain::collapsed() ? 0 : 1; };
        Curtain::setCollapsed(true);
        GlyphStore s;
        s.refreshIfStale(hidden, false, true);
        ASSERT_TRUE(s.refreshing);
        ASSERT_TRUE(settle([&] { return !s.refreshing; }));
        EXPECT_EQ(opened, idle >= BarServices::inputIdleFloor ? 1 : 0);
        EXPECT_TRUE(Curtain::collapsed());
    }
    BarServices::secondsSinceLastInput = savedIdle;
    SettingsBridge::syncHide = nullptr;
}

TEST_F(GlyphStoreTest, AStalledWindowCaptureCostsOnlyItsOwnPhotograph) {
    const std::vector<BarItem> items = Census::menuBarItems();
    GlyphStore reference;
    reference.refreshAndWait(false);
    ASSERT_GT(reference.lastFromWindows, int(GlyphCapture::windowCaptureThreads));

    // The first window asked never answers until the test lets it go; the
    // others answer as usual.
    struct Held {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<uint32_t> window;
        bool released = false;
    };
    auto held = std::make_shared<Held>();
    GlyphStore::captureWindow = [held](uint32_t n) -> std::optional<platform::Bitmap> {
        {
            std::unique_lock lk(held->mu);
            if (!held->window) held->window = n;
            if (*held->window == n) {
                held->cv.wait(lk, [&] { return held->released; });
                return std::nullopt;
            }
        }
        return GlyphCapture::captureWindow(n);
    };
    GlyphCapture::captureTimeout = 2;
    GlyphStore s;
    bool done = false;
    s.refresh(items, false, [&] { done = true; });
    EXPECT_TRUE(settle([&] { return done; }));
    {
        std::lock_guard lk(held->mu);
        EXPECT_TRUE(held->window.has_value());
        EXPECT_FALSE(held->released) << "the refresh ended while that capture was still out";
        held->released = true;
        held->cv.notify_all();
    }
    EXPECT_EQ(s.lastFromWindows, reference.lastFromWindows - 1) << "every other window photographed";
    EXPECT_TRUE(GlyphCapture::waitForOwnThreads(60));
    GlyphStore::captureWindow = nullptr;
}

TEST_F(GlyphStoreTest, OnlyTheRunningAppAsksForScreenRecording) {
    using platform::privacy::Service;
    const std::string rule = platform::privacy::promptRule();
    ASSERT_TRUE(platform::privacy::setPromptRule("deny"));
    platform::privacy::reset(Service::ScreenCapture, std::string(orvtest::kProductId));
    platform::ui::feedback::resetForTests();
    const size_t prompts = platform::privacy::prompts().size();

    ScreenGrant::request(); // a command-line run
    EXPECT_FALSE(platform::privacy::record(Service::ScreenCapture, orvtest::kProductId));
    EXPECT_EQ(platform::privacy::prompts().size(), prompts);
    EXPECT_TRUE(platform::ui::feedback::recorded().empty());
    EXPECT_FALSE(platform::fs::exists(Permissions::path()));

    AccountGate::isOpen = true; // the running app
    const int mainWalks = Census::walksOnMainThread;
    ScreenGrant::request();
    EXPECT_FALSE(platform::fs::exists(Permissions::path())) << "the record waits for its reading of the bar";
    landWalks();
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
    AccountGate::isOpen = false;
    EXPECT_TRUE(platform::privacy::record(Service::ScreenCapture, orvtest::kProductId));
    EXPECT_EQ(platform::ui::feedback::recorded(),
              std::vector<std::string>{"open x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"});
    platform::fs::WriteBehind::drain(); // the record is written behind
    EXPECT_TRUE(platform::fs::exists(Permissions::path()));

    platform::ui::feedback::resetForTests();
    platform::privacy::setPromptRule(rule);
    platform::privacy::grant(Service::ScreenCapture, orvtest::kProductId);
}
