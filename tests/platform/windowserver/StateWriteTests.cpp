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
        {"the input record's tag", [](ws::State& s) { s.inputTag = (uint64_t(1) << 53) - 5; }},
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

void moveTo(Point to) {
    events::post(events::TapLocation::Session, events::Event::mouse(nullptr, events::EventType::MouseMoved, to));
}

std::string stateText() { return fs::readFile(server().stateFilePath()).value_or(""); }

// Reading never makes the record: a process that posts nothing leaves the
// simulated Mac's folder as it found it.
TEST_F(StateWrite, AReaderMakesNoRecordOfInput) {
    const std::string path = fs::join(fs::simmacRoot(), "windowserver.input");
    ASSERT_FALSE(fs::exists(path));
    server().forgetCache();
    (void)server().pointer();
    (void)server().state();
    EXPECT_EQ(run("pointer"), run("pointer")) << "another process reads too";
    EXPECT_FALSE(fs::exists(path));
    moveTo({12, 34}); // the machine's first event may write the file
    moveTo({13, 35});
    EXPECT_TRUE(fs::exists(path)) << "an event of input alone makes it";
    EXPECT_EQ(run("pointer"), "13.0 35.0\n");
}

// A reader that found no record does not look for it again while the file
// is the same; another process's events, the first of which makes it again
// with a write of the file, still reach that reader.
TEST_F(StateWrite, AReaderThatFoundNoRecordSeesTheInputAnotherProcessKeepsThere) {
    const std::string path = fs::join(fs::simmacRoot(), "windowserver.input");
    ASSERT_NE(run("pointer 1 2"), "(failed)"); // the file takes it, the record is made beside it
    ASSERT_TRUE(fs::removeFile(path)) << "as a person may";
    ASSERT_EQ(server().pointer(), (Point{1, 2}));
    ASSERT_NE(run("pointer 12 34"), "(failed)");
    ASSERT_NE(run("pointer 13 35"), "(failed)");
    EXPECT_EQ(server().pointer(), (Point{13, 35}));
    moveTo({14, 36});
    EXPECT_EQ(run("pointer"), "14.0 36.0\n");
}

TEST_F(StateWrite, EventsOfInputAloneLeaveTheFileAsItIsAndEveryReaderSeesThem) {
    moveTo({10, 20}); // the machine's first event may write the file
    const std::string text = stateText();
    const uint32_t others = server().pressCounter(int(events::EventType::OtherMouseDown));
    moveTo({111, 222});
    events::post(events::TapLocation::HID, events::Event::mouse(nullptr, events::EventType::OtherMouseDown, {5, 900}));
    events::post(events::TapLocation::HID, events::Event::mouse(nullptr, events::EventType::OtherMouseUp, {5, 900}));
    events::post(events::TapLocation::HID, events::Event::keyboard(nullptr, 0, true));
    EXPECT_EQ(stateText(), text) << "an event of input alone replaced the state file";
    EXPECT_EQ(run("pointer"), "5.0 900.0\n") << "another process";
    server().forgetCache(); // as a process that starts now
    EXPECT_EQ(server().pointer(), (Point{5, 900}));
    EXPECT_EQ(server().pressCounter(int(events::EventType::OtherMouseDown)), others + 1);
    EXPECT_LT(server().secondsSinceLastEvent(uint32_t(events::EventType::KeyDown)), 60);
}

TEST_F(StateWrite, EveryWriteOfTheFileKeepsTheInputOnlyTheRecordHeld) {
    uint32_t titled = 0;
    const auto state = server().state();
    for (auto& w : state->windows)
        if (!w.clientNumber && w.pid && !titled) titled = w.id;
    ASSERT_NE(titled, 0u);
    struct Case {
        const char* name;
        std::function<bool()> write;
        bool keepsPointer;
    };
    const Case cases[] = {
        {"another process launches an app", [] { return run("launch com.evernote.Evernote") != "(failed)"; }, true},
        {"the tool retitles a window in the file", [&] {
             if (run("window " + std::to_string(titled) + " title Notes") == "(failed)") return false;
             server().forgetCache();
             const auto now = server().state();
             for (auto& w : now->windows)
                 if (w.id == titled) return w.title == "Notes";
             return false;
         }, true},
        {"this process quits an app", [] { return bool(server().quitApp("com.evernote.Evernote")); }, true},
        {"the machine is reset", [] { return bool(server().reset()); }, false},
    };
    double x = 100;
    for (const Case& c : cases) {
        moveTo({x, 30}); // the first after a reset writes the file
        moveTo({x + 1, 40});
        ASSERT_EQ(server().pointer(), (Point{x + 1, 40})) << c.name;
        ASSERT_TRUE(c.write()) << c.name;
        server().forgetCache();
        const Point expected = c.keepsPointer ? Point{x + 1, 40} : Point{756, 491};
        EXPECT_EQ(server().pointer(), expected) << c.name;
        EXPECT_EQ(run("pointer"), c.keepsPointer ? std::to_string(int(x + 1)) + ".0 40.0\n" : "756.0 491.0\n")
            << c.name;
        x += 100;
    }
}

std::string pointerText(Point p) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f\n", p.x, p.y);
    return text;
}

// A Command-drag's lift and moves change the input alone, and every reader
// sees the drag in flight; its drop stores a seat, and a click on an item
// logs its press: those replace the file.
TEST_F(StateWrite, ADragInFlightIsInputAloneAndItsDropAndAClickReplaceTheFile) {
    const auto varnick = item("com.zentrova.varnick");
    const auto ostrivane = item("com.kelvaroduvrenne.ostrivane.mac");
    const auto nord = item("com.nordvpn.macos");
    ASSERT_TRUE(varnick && ostrivane && nord);
    const auto post = [](events::EventType type, Point at, uint64_t flags) {
        auto e = events::Event::mouse(nullptr, type, at);
        e.flags = flags;
        events::post(events::TapLocation::HID, e);
    };
    moveTo({10, 20}); // the machine's first event may write the file
    const std::string before = stateText();
    const Point from{varnick->axFrame.midX(), varnick->axFrame.midY()};
    const Point to{ostrivane->axFrame.midX() + 5, 18};
    post(events::EventType::LeftMouseDown, from, events::kFlagCommand);
    for (int i = 1; i <= 4; ++i)
        post(events::EventType::LeftMouseDragged, {from.x + (to.x - from.x) * i / 4, 18}, events::kFlagCommand);
    EXPECT_EQ(stateText(), before) << "the lift or a move replaced the state file";
    EXPECT_EQ(run("pointer"), pointerText(to)) << "another process";
    server().forgetCache(); // as a process that starts now
    ASSERT_TRUE(server().state()->drag);
    EXPECT_EQ(server().state()->drag->serial, varnick->serial);

    post(events::EventType::LeftMouseUp, to, events::kFlagCommand);
    const std::string dropped = stateText();
    EXPECT_NE(dropped, before) << "the drop's seat was not written";
    server().forgetCache();
    EXPECT_FALSE(server().state()->drag);
    EXPECT_DOUBLE_EQ(item("com.zentrova.varnick")->carried, (1050 + 1090) / 2.0);
    EXPECT_EQ(server().pointer(), to);
    EXPECT_EQ(run("pointer"), pointerText(to));

    const size_t presses = server().pressLog().size();
    const Point on{nord->axFrame.midX(), nord->axFrame.midY()};
    post(events::EventType::LeftMouseDown, on, 0);
    post(events::EventType::LeftMouseUp, on, 0);
    EXPECT_NE(stateText(), dropped) << "the click's press was not written";
    server().forgetCache();
    ASSERT_EQ(server().pressLog().size(), presses + 1);
    EXPECT_EQ(server().pressLog().back().serial, nord->serial);
    EXPECT_EQ(run("pointer"), pointerText(on));
}

// The record's words: its layout, its sequence (odd while written), then
// the tag and the pointer.
void spoilRecord(size_t word, uint64_t value) {
    const std::string path = fs::join(fs::simmacRoot(), "windowserver.input");
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, long(word * sizeof value), SEEK_SET);
    std::fwrite(&value, sizeof value, 1, f);
    std::fclose(f);
}

TEST_F(StateWrite, ARecordOfInputThatReadsWrongIsPassedOverAndTheNextEventMendsIt) {
    struct Case {
        const char* name;
        size_t word;
        uint64_t value;
    };
    const Case cases[] = {
        {"another layout", 0, 0x1234},
        {"a writer that died halfway", 1, 7},
        {"a pointer that is no number", 3, 0x7ff8000000000000u},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server().reset());
        moveTo({50, 60}); // written to the file
        moveTo({70, 80}); // kept in the record
        spoilRecord(c.word, c.value);
        server().forgetCache();
        EXPECT_EQ(server().pointer(), (Point{50, 60})) << c.name << ": the file's own pointer";
        moveTo({90, 100});
        EXPECT_EQ(server().pointer(), (Point{90, 100})) << c.name;
        EXPECT_EQ(run("pointer"), "90.0 100.0\n") << c.name;
    }
}

} // namespace
