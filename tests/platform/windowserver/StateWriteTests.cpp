// The window server's writes of its state file: the encoder that keeps the
// large parts' text between writes writes what a whole encode writes and
// refuses what it refuses; posted events of several processes all land,
// and each process's next write keeps what another process changed.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;

namespace {

class StateWrite : public SimMacTest {};

struct Edit {
    const char* name;
    std::function<void(ws::State&)> apply;
};

TEST_F(StateWrite, EveryChangeIsWrittenAsAWholeEncodeWritesIt) {
    ws::State s = *server().state();
    ASSERT_GT(s.items.size(), 4u);
    ASSERT_FALSE(s.running.empty());
    ASSERT_FALSE(s.installed.empty());
    ASSERT_FALSE(s.displays.empty());
    // Applied one after another, so each part changes while the others stay kept.
    const Edit edits[] = {
        {"nothing", [](ws::State&) {}},
        {"pointer and event time", [](ws::State& s) {
             s.pointer = {12.5, 800};
             s.lastEvent[5] = 1234.5;
         }},
        {"counters", [](ws::State& s) { s.counters[2] += 7; }},
        {"knobs", [](ws::State& s) {
             s.knobs.layoutLag = 0.25;
             s.knobs.axHang.insert("com.example.hang");
         }},
        {"displays", [](ws::State& s) { s.displays[0].scale = 1; }},
        {"installed", [](ws::State& s) { s.installed[0].name += " Pro"; }},
        {"running", [](ws::State& s) { s.running[0].mainMenu.push_back({0, "File", false, true, 0}); }},
        {"an item moved", [](ws::State& s) { s.items[3].carried += 40; }},
        {"the item moved back", [](ws::State& s) { s.items[3].carried -= 40; }},
        {"an item gone", [](ws::State& s) { s.items.pop_back(); }},
        {"a window", [](ws::State& s) {
             ws::Window w;
             w.id = s.nextWindowId++;
             w.pid = s.running[0].pid;
             w.bounds = {10, 20, 300, 200};
             w.title = "Notes \"draft\"\nsecond line";
             w.picture = "art/9.png";
             s.windows.push_back(w);
         }},
        {"a pending launch", [](ws::State& s) { s.pending.push_back({"com.example.later", 99}); }},
        {"an assertion", [](ws::State& s) { s.assertions.push_back({4, s.running[0].pid, {1, 2}, {"a.b"}, 0, "pending"}); }},
        {"a press", [](ws::State& s) { s.presses.push_back({5, 1, s.items[0].serial, 2, "Item-0", 1, 0, 1}); }},
        {"a drag", [](ws::State& s) { s.drag = ws::Drag{s.items[1].serial, 3, 10, 42, {100, 11}}; }},
        {"the drag dropped", [](ws::State& s) { s.drag.reset(); }},
        {"everything emptied", [](ws::State& s) {
             s.items.clear();
             s.windows.clear();
             s.pending.clear();
             s.assertions.clear();
             s.presses.clear();
         }},
    };
    ws::StateEncoder encode;
    for (const Edit& e : edits) {
        e.apply(s);
        auto text = encode(s);
        ASSERT_TRUE(text) << e.name << ": " << text.error;
        EXPECT_EQ(*text.value, ws::serializeState(s)) << e.name;
        auto back = ws::parseState(*text.value);
        ASSERT_TRUE(back) << e.name << ": " << back.error;
        EXPECT_EQ(ws::serializeState(*back.value), *text.value) << e.name;
    }
}

TEST_F(StateWrite, WhatTheReaderRefusesIsRefusedAsAWholeEncodeRefusesItAndNothingIsKept) {
    const ws::State good = *server().state();
    ASSERT_FALSE(good.displays.empty());
    ASSERT_GT(good.displays.front().notchWidth, 150);
    const Edit bad[] = {
        {"a display narrower than its notch", [](ws::State& s) { s.displays[0].frame = {0, 0, 150, 900}; }},
        {"an absurd fixed length", [](ws::State& s) {
             s.items[0].lengthKind = ws::LengthKind::Fixed;
             s.items[0].length = 1e308;
         }},
        {"text that is not UTF-8", [](ws::State& s) { s.osVersion = "27.\xff"; }},
        {"an item of no running app", [](ws::State& s) { s.items[0].pid = 77; }},
        {"a picture outside the machine", [](ws::State& s) {
             ws::Window w;
             w.id = 4000;
             w.picture = "../x.png";
             s.windows.push_back(w);
         }},
        {"two apps with one pid", [](ws::State& s) { s.running.push_back(s.running[0]); }},
        {"an unknown appearance", [](ws::State& s) { s.appearance = "sepia"; }},
    };
    ws::StateEncoder encode;
    ASSERT_TRUE(encode(good));
    for (const Edit& e : bad) {
        ws::State s = good;
        e.apply(s);
        const auto mine = encode(s);
        const auto whole = ws::encodeState(s);
        EXPECT_FALSE(mine) << e.name;
        EXPECT_FALSE(whole) << e.name;
        EXPECT_EQ(mine.error, whole.error) << e.name;
        // A refused text leaves the kept parts as they were.
        auto again = encode(good);
        ASSERT_TRUE(again) << e.name << ": " << again.error;
        EXPECT_EQ(*again.value, ws::serializeState(good)) << e.name;
    }
}

constexpr int kPressesEach = 20;

// Another process pressing the third mouse button at the HID tap.
ORV_TEST_HELPER(stateWriteOtherPresses) {
    privacy::setIdentityForTests("com.zentrova.orvelline");
    for (int i = 0; i < kPressesEach; ++i) {
        events::post(events::TapLocation::HID, events::Event::mouse(nullptr, events::EventType::OtherMouseDown, {5, 900}));
        events::post(events::TapLocation::HID, events::Event::mouse(nullptr, events::EventType::OtherMouseUp, {5, 900}));
    }
    for (const auto& r : events::postLog())
        if (!r.reached) return 1;
    return 0;
}

// The state files some reader found damaged and moved aside.
size_t setAside() {
    size_t n = 0;
    for (const auto& name : fs::listNames(fs::simmacRoot()))
        if (name.rfind("windowserver.json.damaged-", 0) == 0) ++n;
    return n;
}

TEST_F(StateWrite, PressesPostedByProcessesAtOnceAllCount) {
    const auto other = [] { return server().pressCounter(int(events::EventType::OtherMouseDown)); };
    const uint32_t before = other();
    const size_t damagedBefore = setAside();
    constexpr int processes = 3;
    std::vector<int> children;
    for (int p = 0; p < processes; ++p) children.push_back(orvtest::startHelper("stateWriteOtherPresses"));
    // This process presses meanwhile, its kept text going stale under it.
    for (int i = 0; i < kPressesEach; ++i) {
        events::post(events::TapLocation::HID, events::Event::mouse(nullptr, events::EventType::OtherMouseDown, {5, 900}));
        events::post(events::TapLocation::HID, events::Event::mouse(nullptr, events::EventType::OtherMouseUp, {5, 900}));
    }
    for (int pid : children) EXPECT_EQ(orvtest::waitHelper(pid), 0);
    EXPECT_EQ(other(), before + uint32_t((processes + 1) * kPressesEach)) << "a press was lost";
    server().forgetCache(); // as a process that starts now
    EXPECT_EQ(other(), before + uint32_t((processes + 1) * kPressesEach));
    EXPECT_EQ(setAside(), damagedBefore) << server().lastProblem();
}

std::string run(const std::string& args) {
    const std::string out = fs::join(fs::home(), "simmac-out.txt");
    const std::string tool = std::string(ORV_BINARY_DIR) + "/bin/simmac";
    if (std::system((tool + " " + args + " > '" + out + "'").c_str()) != 0) return "(failed)";
    return fs::readFile(out).value_or("");
}

TEST_F(StateWrite, AnotherProcessReadsEachPostAndItsOwnChangeOutlivesTheNextPost) {
    const auto move = [](Point to) {
        events::post(events::TapLocation::Session, events::Event::mouse(nullptr, events::EventType::MouseMoved, to));
    };
    move({111, 222});
    EXPECT_EQ(run("pointer"), "111.0 222.0\n");
    ASSERT_FALSE(item("com.evernote.Evernote"));
    ASSERT_NE(run("launch com.evernote.Evernote"), "(failed)");
    move({333, 444}); // written over the other process's change
    EXPECT_EQ(run("pointer"), "333.0 444.0\n");
    server().forgetCache();
    EXPECT_TRUE(item("com.evernote.Evernote")) << "the other process's launch was lost";
    EXPECT_EQ(server().pointer(), (Point{333, 444}));
}

} // namespace
