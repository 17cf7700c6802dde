// The simulated Mac's own cost: an Accessibility walk of every app's items
// (latencies run on the virtual clock and cost nothing here), a Command-drag
// of one item, a capture of the bar band and of one item window, and the
// layout alone; one posted event and one census walk as the product sees them.
// The model must never be the slow part of a census: a walk of the default bar
// should stay well under 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Orvelline/census/Census.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/capture/Capture.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"


namespace {

using namespace platform;
using ws::WindowServer;

void scratchMac() {
    static bool done = [] {
        benchScratchMac("simmac");
        return true;
    }();
    (void)done;
}

// The default bar, or one with `apps` apps that own items.
void machine(int apps) {
    scratchMac();
    auto& server = WindowServer::shared();
    must(server.reset());
    if (apps <= 19) return;
    must(server.applyPreset("crowded")); // 31 apps with items
    for (int n = 32; n <= apps; ++n) {
        ws::AppSpec spec;
        spec.bundleId = "com.example.bench" + std::to_string(n);
        spec.name = "Bench " + std::to_string(n);
        spec.bundlePath = "/Applications/Bench " + std::to_string(n) + ".app";
        spec.executablePath = *spec.bundlePath + "/Contents/MacOS/bench";
        ws::ItemSpec item;
        item.content = 20;
        item.description = spec.name;
        item.art = {ws::Art::Kind::Glyph, "circle", ""};
        spec.items = {item};
        must(server.install(spec));
        server.launch(*spec.bundleId);
    }
}

// What a census does: per app the extras bar and its children, five reads a child.
int walk() {
    int items = 0;
    for (auto& a : WindowServer::shared().runningApps()) {
        auto app = ax::Element::application(a.pid);
        ax::setMessagingTimeout(app, 0.1f);
        ax::AttrValue bar;
        if (ax::copyAttributeValue(app, "AXExtrasMenuBar", bar) != ax::Error::Success) continue;
        auto extras = std::get<ax::Element>(bar);
        ax::setMessagingTimeout(extras, 0.1f);
        ax::AttrValue kids;
        if (ax::copyAttributeValue(extras, "AXChildren", kids) != ax::Error::Success) continue;
        for (auto child : std::get<ax::ElementList>(kids)) {
            ax::setMessagingTimeout(child, 0.1f);
            ax::AttrValue v;
            for (auto attr : {"AXDescription", "AXTitle", "AXPosition", "AXSize", "AXIdentifier"})
                ax::copyAttributeValue(child, attr, v);
            ++items;
        }
    }
    return items;
}

void BM_AccessibilityWalk(benchmark::State& state) {
    machine(int(state.range(0)));
    int items = 0;
    for (auto _ : state) benchmark::DoNotOptimize(items = walk());
    state.counters["items"] = items;
}
BENCHMARK(BM_AccessibilityWalk)->Arg(19)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_LayoutOnly(benchmark::State& state) {
    machine(int(state.range(0)));
    auto s = WindowServer::shared().state();
    for (auto _ : state) benchmark::DoNotOptimize(ws::layoutBar(*s, Clock::wall()));
}
BENCHMARK(BM_LayoutOnly)->Arg(19)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_CommandDrag(benchmark::State& state) {
    machine(19);
    auto& server = WindowServer::shared();
    auto source = events::EventSource::create(events::SourceState::HIDSystem);
    bool left = true;
    for (auto _ : state) {
        std::optional<ws::ItemInfo> varnick;
        for (auto& i : server.bar().items)
            if (i.bundleId && *i.bundleId == "com.zentrova.varnick") varnick = i;
        Point from{varnick->axFrame.midX(), varnick->axFrame.midY()};
        Point to{left ? 1110.0 : 600.0, 18};
        left = !left;
        auto post = [&](events::EventType t, Point p) {
            auto e = events::Event::mouse(source.get(), t, p);
            e.flags = events::kFlagCommand;
            events::post(events::TapLocation::HID, e);
        };
        post(events::EventType::LeftMouseDown, from);
        for (int i = 1; i <= 16; ++i)
            post(events::EventType::LeftMouseDragged, {from.x + (to.x - from.x) * i / 16, 18});
        post(events::EventType::LeftMouseUp, to);
    }
}
BENCHMARK(BM_CommandDrag)->Unit(benchmark::kMillisecond);

void BM_BarCapture(benchmark::State& state) {
    machine(19);
    capture::Configuration c;
    c.sourceRect = Rect{0, 0, 1512, 37};
    for (auto _ : state) benchmark::DoNotOptimize(capture::captureImageNow(capture::Filter::display(1), c));
}
BENCHMARK(BM_BarCapture)->Unit(benchmark::kMillisecond);

void BM_ItemWindowCapture(benchmark::State& state) {
    machine(19);
    uint32_t window = 0;
    for (auto& i : WindowServer::shared().bar().items)
        if (i.bundleId && *i.bundleId == "com.getdropbox.dropbox") window = i.windowId;
    for (auto _ : state) benchmark::DoNotOptimize(capture::captureImageNow(capture::Filter::window(window), {}));
}
BENCHMARK(BM_ItemWindowCapture)->Unit(benchmark::kMillisecond);

// One event posted at the HID tap: the simulated Mac records it in its state
// file (a write under the file lock), as every person's or synthetic event does.
void BM_PostedEvent(benchmark::State& state) {
    machine(19);
    auto source = events::EventSource::create(events::SourceState::HIDSystem);
    bool down = true;
    for (auto _ : state) {
        events::post(events::TapLocation::HID, events::Event::keyboard(source.get(), 0, down));
        down = !down;
    }
}
BENCHMARK(BM_PostedEvent)->Unit(benchmark::kMicrosecond);

// The write behind every change of the simulated Mac: its state file replaced
// whole, with the flush a person's files get (0) and without it, as the
// simulated Mac now writes (1). The difference is what each posted event,
// item change or grant saved by dropping the flush.
void BM_StateFileReplace(benchmark::State& state) {
    machine(19);
    const std::string path = fs::join(fs::simmacRoot(), "windowserver.json");
    const std::string bytes = fs::readFile(path).value_or("");
    if (bytes.empty()) {
        std::fprintf(stderr, "setup failed: no %s to copy\n", path.c_str());
        std::exit(1);
    }
    const std::string copy = path + ".bench";
    const auto durability = state.range(0) ? fs::Durability::ReplacedOnly : fs::Durability::Synced;
    for (auto _ : state) must(fs::writeAtomic(copy, bytes, 0600, durability));
    fs::removeFile(copy);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_StateFileReplace)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The product's census of the default bar, as every launch and move reads it.
void BM_CensusWalk(benchmark::State& state) {
    machine(19);
    for (auto _ : state) benchmark::DoNotOptimize(orv::Census::walk(60));
}
BENCHMARK(BM_CensusWalk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
