#include <cstdlib>
// The shared state file: every process sees the same machine, a damaged or
// hand-edited file is moved aside with a sentence naming the field, and
// the defaults take its place.
#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "tests/platform/windowserver/SimMac.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;
using namespace simtest;

namespace {

class Store : public SimMacTest {
protected:
    std::string file() { return fs::join(fs::simmacRoot(), "windowserver.json"); }
    std::vector<std::string> damaged() {
        std::vector<std::string> out;
        for (auto& n : fs::listNames(fs::simmacRoot()))
            if (n.rfind("windowserver.json.damaged-", 0) == 0) out.push_back(n);
        return out;
    }
};

TEST_F(Store, TwoProcessesSeeTheSameBar) {
    // The other process is the simmac tool itself (a fresh exec, not a fork
    // of this multi-threaded test).
    const std::string tool = std::string(ORV_BINARY_DIR) + "/bin/simmac";
    ASSERT_FALSE(item("com.evernote.Evernote"));
    ASSERT_EQ(std::system((tool + " launch com.evernote.Evernote > /dev/null").c_str()), 0);
    auto evernote = item("com.evernote.Evernote");
    ASSERT_TRUE(evernote);
    EXPECT_DOUBLE_EQ(evernote->carried, 1650);
    // And the other way round: a change here is what the other process reads.
    ASSERT_TRUE(server().quitApp("com.evernote.Evernote"));
    const std::string listing = fs::join(fs::simmacRoot(), "apps.txt");
    ASSERT_EQ(std::system((tool + " apps > '" + listing + "'").c_str()), 0);
    const std::string apps = fs::readFile(listing).value_or("");
    EXPECT_NE(apps.find("com.apple.finder"), std::string::npos);
    EXPECT_EQ(apps.find("com.evernote.Evernote"), std::string::npos);
}

TEST_F(Store, ADamagedFileIsMovedAsideAndTheDefaultsAreUsed) {
    ASSERT_TRUE(server().launch("com.evernote.Evernote"));
    ASSERT_TRUE(fs::writeAtomic(file(), "{ this is not json"));
    server().forgetCache(); // as a process that starts after the edit
    auto bar = server().bar();
    EXPECT_FALSE(item("com.evernote.Evernote")); // the defaults again
    EXPECT_EQ(bar.items.size(), 23u);
    ASSERT_EQ(damaged().size(), 1u);
    EXPECT_EQ(fs::readFile(fs::join(fs::simmacRoot(), damaged()[0])).value_or(""), "{ this is not json");
    EXPECT_NE(server().lastProblem().find("windowserver.json"), std::string::npos);
    EXPECT_NE(server().lastProblem().find("not valid JSON"), std::string::npos);
}

TEST_F(Store, AHandEditedFieldIsNamedInTheError) {
    using nlohmann::json;
    struct Case {
        std::function<void(json&)> edit;
        std::string field;
    };
    const Case cases[] = {
        {[](json& j) { j["displays"][0]["frame"][0] = "zero"; }, "displays[0].frame"},
        {[](json& j) { j["displays"][0]["scale"] = -3; }, "displays[0].scale"},
        {[](json& j) { j["osVersion"] = 26; }, "osVersion"},
        {[](json& j) { j["items"][4]["carried"] = "930"; }, "items[4].carried"},
        {[](json& j) { j["knobs"]["layoutLag"] = -1; }, "knobs.layoutLag"},
        {[](json& j) { j["items"][0]["pid"] = 77; }, "items[0].pid"},
        {[](json& j) { j["running"] = "everything"; }, "running"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(server().reset());
        auto j = json::parse(fs::readFile(file()).value_or("{}"));
        c.edit(j);
        ASSERT_TRUE(fs::writeAtomic(file(), j.dump(1)));
        server().forgetCache();
        server().state();
        EXPECT_NE(server().lastProblem().find(c.field), std::string::npos) << server().lastProblem();
        EXPECT_NE(server().lastProblem().find("moved aside"), std::string::npos);
        EXPECT_TRUE(item("com.getdropbox.dropbox")) << c.field;
    }
    EXPECT_EQ(damaged().size(), std::size(cases));
}

// A change the state file's reader would refuse fails at once with the
// field at fault, and the machine is not moved aside at the next read.
TEST_F(Store, ValuesTheReaderRefusesAreRefusedAtTheChange) {
    const auto displays = server().state()->displays;
    ASSERT_FALSE(displays.empty());
    const uint32_t builtIn = displays.front().id;
    ASSERT_GT(displays.front().notchWidth, 150) << "the built-in display has a notch";
    auto narrow = server().setDisplayFrame(builtIn, {0, 0, 150, 900});
    EXPECT_FALSE(narrow);
    EXPECT_NE(narrow.error.find("notchWidth"), std::string::npos) << narrow.error;

    ws::ItemRequest req;
    req.autosave = "Huge";
    req.length = 1e308;
    std::string error;
    EXPECT_FALSE(server().createItem(pidOf("com.getdropbox.dropbox"), req, &error));
    EXPECT_NE(error.find("fixedLength"), std::string::npos) << error;

    EXPECT_FALSE(server().setOsVersion(std::string("27.\xff")));
    EXPECT_FALSE(item("com.getdropbox.dropbox", "Huge"));

    server().forgetCache();
    server().state();
    EXPECT_TRUE(damaged().empty()) << server().lastProblem();
    EXPECT_EQ(server().state()->displays.front().frame, displays.front().frame);
}

// A refused folder is never written: the changes say they were lost.
TEST_F(Store, ChangesInARefusedFolderSayTheyWereLost) {
    const std::string before = fs::simmacRoot();
    const std::string real = fs::join(fs::home(), "real-simmac");
    ASSERT_TRUE(fs::makeDirs(real));
    const std::string link = fs::join(fs::home(), "linked-simmac");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ::setenv("ORV_SIMMAC", link.c_str(), 1);
    const std::string knob = server().setKnob("agentRunning", "off");
    const auto os = server().setOsVersion("27.0");
    ::setenv("ORV_SIMMAC", before.c_str(), 1);
    server().forgetCache();
    EXPECT_NE(knob.find("could not be kept"), std::string::npos) << knob;
    EXPECT_FALSE(os);
    EXPECT_NE(os.error.find("could not be kept"), std::string::npos) << os.error;
    EXPECT_TRUE(fs::listNames(real).empty());
}

// A process of the product with one item: it says when the item exists
// (a file) and exits once told to (another file).
ORV_TEST_HELPER(storeOwnItemThenExit) {
    const char* ready = std::getenv("STORE_READY");
    const char* go = std::getenv("STORE_GO");
    if (!ready || !go) return 2;
    ws::WindowServer::ProcessInfo info{getpid(), "com.zentrova.orvelline", "Orvelline", std::nullopt,
                                      "/Applications/Orvelline.app/Contents/MacOS/orvelline", ws::Policy::Accessory};
    if (!WindowServer::shared().registerProcess(info)) return 1;
    ws::ItemRequest req;
    req.autosave = "orvelline.logo";
    req.length = ws::kSquareLength;
    if (!WindowServer::shared().createItem(getpid(), req)) return 1;
    if (!fs::writeAtomic(ready, "x")) return 1;
    for (orvtest::Patience patience; patience.left() && !fs::exists(go);) ::usleep(1000);
    return 0;
}

TEST_F(Store, AnItemOfAProcessThatDiedIsDroppedAtTheNextRead) {
    const std::string ready = fs::join(fs::home(), "child-ready"), go = fs::join(fs::home(), "child-go");
    const int child = orvtest::startHelper("storeOwnItemThenExit", {"STORE_READY=" + ready, "STORE_GO=" + go});
    ASSERT_GT(child, 0);
    for (orvtest::Patience patience; patience.left() && !fs::exists(ready);) ::usleep(1000);
    ASSERT_TRUE(fs::exists(ready)) << "the child made its item";
    server().forgetCache();
    auto logo = item("com.zentrova.orvelline", "orvelline.logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->pid, child);
    // Its seat was stored in the product's domain by the window server.
    EXPECT_TRUE(seat("com.zentrova.orvelline", "orvelline.logo"));
    ASSERT_TRUE(fs::writeAtomic(go, "x"));
    EXPECT_EQ(orvtest::waitHelper(child), 0);
    EXPECT_FALSE(item("com.zentrova.orvelline", "orvelline.logo"));
    EXPECT_FALSE(server().isRunning(child));
}

TEST_F(Store, ResetBringsBackTheStoredSeatsOfTheFixture) {
    setPref("com.getdropbox.dropbox", "NSStatusItem Preferred Position Item-0", Value(5000.0));
    ASSERT_TRUE(server().reset());
    EXPECT_DOUBLE_EQ(*seat("com.getdropbox.dropbox"), 930);
    EXPECT_DOUBLE_EQ(item("com.getdropbox.dropbox")->carried, 930);
}

} // namespace

namespace {

class WindowList : public SimMacTest {};

TEST_F(WindowList, StatusItemWindowsAreSWiderThanTheirFramesOnTheSameCentre) {
    // Every laid-out item counts, those over the front app's menus too.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    auto list = server().windowList(ws::kWindowListOnScreenOnly);
    auto bar = server().bar();
    size_t status = 0;
    bool menubar = false;
    for (auto& v : list) {
        auto* d = v.asDictionary();
        ASSERT_TRUE(d);
        auto layer = d->at("kCGWindowLayer").asInteger();
        auto* b = d->at("kCGWindowBounds").asDictionary();
        ASSERT_TRUE(layer && b);
        if (*layer == 24) {
            menubar = true;
            EXPECT_EQ(d->at("kCGWindowOwnerName").asString(), "Window Server");
            EXPECT_EQ(b->at("Height").asDouble(), 37);
        }
        if (*layer != 25) continue;
        ++status;
        auto number = d->at("kCGWindowNumber").asInteger();
        auto it = std::find_if(bar.items.begin(), bar.items.end(), [&](auto& i) { return i.windowId == uint32_t(*number); });
        ASSERT_NE(it, bar.items.end());
        EXPECT_EQ(d->at("kCGWindowOwnerPID").asInteger(), it->pid);
        double x = *b->at("X").asDouble(), w = *b->at("Width").asDouble();
        EXPECT_DOUBLE_EQ(w, it->axFrame.width() + 12);
        EXPECT_DOUBLE_EQ(x + w / 2, it->axFrame.midX());
        // The product holds Screen Recording: it reads the (empty) titles.
        EXPECT_EQ(d->at("kCGWindowName").asString(), "");
    }
    EXPECT_TRUE(menubar);
    EXPECT_EQ(status, bar.items.size());
    // Desktop elements are dropped on request; the list runs front to back.
    for (auto& v : server().windowList(ws::kWindowListExcludeDesktopElements))
        EXPECT_GE(*v.asDictionary()->at("kCGWindowLayer").asInteger(), 0);
    auto all = server().windows();
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_GE(all[i - 1].layer, all[i].layer);
    }
}

TEST_F(WindowList, TheGarbageKnobAddsEntriesOfTheWrongShape) {
    size_t before = server().windowList().size();
    ASSERT_EQ(server().setKnob("windowListGarbage", "on"), "");
    auto list = server().windowList();
    EXPECT_GT(list.size(), before);
    EXPECT_FALSE(list.back().asDictionary());
}

} // namespace

#include "platform/windowserver/ModelJson.hpp"

// A picture named in the state file is read from inside the simulated Mac's
// folder only: a path that climbs out, or an absolute one, makes the file damaged.
TEST_F(Store, AnItemPictureOutsideTheSimulatedMacIsRefused) {
    auto text = ws::serializeState(*ws::WindowServer::shared().state());
    auto j = nlohmann::json::parse(text);
    ASSERT_FALSE(j["items"].empty());
    for (const char* value : {"../../etc/passwd", "/etc/passwd", "art/../../x.png", ".."}) {
        j["items"][0]["art"] = {{"kind", "png"}, {"value", value}};
        auto parsed = ws::parseState(j.dump());
        EXPECT_FALSE(parsed.value) << value;
        EXPECT_NE(parsed.error.find("art.value"), std::string::npos) << parsed.error;
    }
    j["items"][0]["art"] = {{"kind", "png"}, {"value", "art/7.png"}};
    EXPECT_TRUE(ws::parseState(j.dump()).value);
}
