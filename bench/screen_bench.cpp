// What showing the app's windows on the simulated Mac costs the app's main
// thread: one menu opening (its picture drawn, handed to the background) and
// one panel redrawn after a change, on the default 1512 x 982 display. The
// encoding and the writes to the window server run on the publisher's queue;
// they are measured apart. Target: under 2 ms of main-thread time per frame.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.hpp"
#include "platform/fs/FolderWatch.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace {

using namespace platform;
using namespace platform::ui;

std::shared_ptr<WindowServerWindows> screenLink() {
    static std::shared_ptr<WindowServerWindows> link = [] {
        MainLoop::adoptCurrentThread();
        benchScratchMac("screen");
        must(ws::WindowServer::shared().reset());
        if (!WindowServerStatusBarHost::install("com.zentrova.orvelline", "Orvelline")) std::abort();
        return WindowServerWindows::install();
    }();
    return link;
}

std::shared_ptr<Menu> logoMenu() {
    auto menu = Menu::make("Logo");
    for (const char* t : {"Open Board", "Arrange the Bar…", "Show Hidden Items", "Settings…", "Check for Updates…",
                          "About Orvelline", "Quit Orvelline"})
        menu->addItem(t, [](MenuItem&) {});
    menu->insertItem(MenuItem::separator(), 3);
    return menu;
}

// Main thread: the menu's picture drawn and handed over, as MenuBridge does.
void BM_MenuOpenMainThread(benchmark::State& state) {
    auto link = screenLink();
    auto menu = logoMenu();
    for (auto _ : state) {
        ws::WindowPublication p;
        p.pid = host::pid();
        p.clientNumber = WindowServerWindows::newSurfaceNumber();
        p.bounds = {600, 37, menu->size().width, menu->size().height};
        p.layer = ws::kPopUpMenuWindowLayer;
        p.kind = "menu";
        auto picture = menu->renderBitmap(Bitmap::defaultScale);
        link->publishSurface(p, std::move(picture));
        state.PauseTiming();
        link->flush();
        link->withdrawSurface(p.clientNumber);
        link->flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuOpenMainThread)->Unit(benchmark::kMillisecond);

// Main thread: what the menu bridge reads of the window server before it
// draws (the displays, the bar, the pointer). The menu's window and the rows
// `simmac menu` lists are written on the publisher's queue with its picture.
void BM_MenuOpenBridgeReads(benchmark::State& state) {
    auto link = screenLink();
    auto& server = ws::WindowServer::shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(server.screens());
        benchmark::DoNotOptimize(server.bar());
        benchmark::DoNotOptimize(server.pointer());
    }
}
BENCHMARK(BM_MenuOpenBridgeReads)->Unit(benchmark::kMillisecond);

// Main thread: the watch the menu bridge starts and ends with each menu, so
// a pick or the menu's closing wakes it instead of a poll.
void BM_MenuOpenBridgeWatch(benchmark::State& state) {
    auto link = screenLink();
    auto& server = ws::WindowServer::shared();
    const std::string menus = fs::join(fs::simmacRoot(), "menus");
    fs::makeDirs(menus, 0700);
    for (auto _ : state) {
        fs::FolderWatch watch({{menus, {}}, {fs::dirName(server.stateFilePath()), {"windowserver.json"}}},
                              [] { MainLoop::wake(); });
        benchmark::DoNotOptimize(watch.active());
    }
}
BENCHMARK(BM_MenuOpenBridgeWatch)->Unit(benchmark::kMillisecond);

// The same writes done on the main thread, as the bridge once did: the
// menu's window published and its rows written before the first frame.
void BM_MenuOpenBridgeWritesSynchronously(benchmark::State& state) {
    auto link = screenLink();
    auto& server = ws::WindowServer::shared();
    fs::makeDirs(fs::join(fs::simmacRoot(), "menus"), 0700);
    for (auto _ : state) {
        ws::WindowPublication p;
        p.pid = host::pid();
        p.clientNumber = WindowServerWindows::newSurfaceNumber();
        p.bounds = {600, 37, 220, 180};
        p.layer = ws::kPopUpMenuWindowLayer;
        p.kind = "menu";
        p.raise = true;
        auto window = server.publishWindow(p);
        if (!window) std::abort();
        (void)fs::writeAtomic(fs::join(fs::simmacRoot(), "menus/" + std::to_string(*window) + ".entries"),
                              "Open Board\t1\nQuit Orvelline\t1\n", 0600, fs::Durability::ReplacedOnly);
        state.PauseTiming();
        server.closeWindow(*window);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuOpenBridgeWritesSynchronously)->Unit(benchmark::kMillisecond);

std::shared_ptr<Panel> panel(std::shared_ptr<TextField>& label) {
    auto p = Panel::make({400, 300, 420, 320}, style::titled);
    label = TextField::label("0 items hidden");
    label->setFrame({20, 20, 300, 24});
    p->contentView()->addSubview(label);
    p->orderFront();
    return p;
}

// Main thread: one change in a shown panel, drawn again and handed over.
void BM_PanelRedrawMainThread(benchmark::State& state) {
    auto link = screenLink();
    std::shared_ptr<TextField> label;
    auto p = panel(label);
    link->flush();
    int n = 0;
    for (auto _ : state) {
        label->setText(std::to_string(++n) + " items hidden");
        MainLoop::runFor(0); // the publish runs on the next turn
        state.PauseTiming();
        link->flush();
        state.ResumeTiming();
    }
    p->close();
    link->flush();
}
BENCHMARK(BM_PanelRedrawMainThread)->Unit(benchmark::kMillisecond);

// The same with the display read again on the main thread, as every publish
// once did (WindowServerWindows::globalRect): after the background queue
// wrote a picture, that read parses the whole machine state anew.
void BM_PanelRedrawMainThreadReadingDisplays(benchmark::State& state) {
    auto link = screenLink();
    std::shared_ptr<TextField> label;
    auto p = panel(label);
    link->flush();
    int n = 0;
    for (auto _ : state) {
        label->setText(std::to_string(++n) + " items hidden");
        MainLoop::runFor(0);
        benchmark::DoNotOptimize(WindowServerWindows::globalRect(p->frame()));
        state.PauseTiming();
        link->flush();
        state.ResumeTiming();
    }
    p->close();
    link->flush();
}
BENCHMARK(BM_PanelRedrawMainThreadReadingDisplays)->Unit(benchmark::kMillisecond);

// The background half of a panel redraw: encoding and the window server's write.
void BM_PanelRedrawWhole(benchmark::State& state) {
    auto link = screenLink();
    std::shared_ptr<TextField> label;
    auto p = panel(label);
    link->flush();
    int n = 0;
    for (auto _ : state) {
        label->setText(std::to_string(++n) + " items hidden");
        link->flush();
    }
    p->close();
    link->flush();
}
BENCHMARK(BM_PanelRedrawWhole)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
