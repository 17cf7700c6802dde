#pragma once
// This process's windows on the simulated Mac. Every window that shows is
// published to the shared window server with its frame, level, alpha and
// order, and with its picture whenever its content changed, so `simmac
// screen`, captures and other processes see what the app shows; a window
// ordered out or closed is withdrawn, and the window server sweeps the
// pictures of a process that exits. A person's pointer input the window
// server routes to one of these windows is dispatched to it here.
//
// Threads: the link and deliver() run on the main thread. Walking the view
// tree stays on the main thread, once per turn of the loop for all the
// windows that changed, and only records the drawing; making its pixels,
// encoding the picture and writing to the window server run in order on one
// background queue. flush() waits for that queue.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/Application.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform {
class SerialQueue;
}

namespace platform::ui {

class WindowServerWindows : public WindowServerLink, public std::enable_shared_from_this<WindowServerWindows> {
public:
    // Makes the link of this process (which the window server must already
    // know, see WindowServerStatusBarHost::install) and takes the window
    // events routed to it. Publishes the windows already showing.
    static std::shared_ptr<WindowServerWindows> install();
    // Back to the application's default link; the windows are withdrawn.
    static void uninstall();
    static std::shared_ptr<WindowServerWindows> current();

    WindowServerWindows();
    ~WindowServerWindows() override;

    void windowChanged(const Window& window) override;
    void windowClosed(int windowNumber) override;
    void windowNeedsDisplay(const Window& window) override;
    // The app came to the front: the window server makes it the front app,
    // so a person's keys reach its key window.
    void becameActive() override;
    // The window server lists the app by the policy it has (the Dock, the app switcher).
    void policyChanged(ActivationPolicy policy) override;
    // The bar shows the main menu's titles while the app is in front.
    void mainMenuChanged(const std::shared_ptr<Menu>& menu) override;
    void willTerminate() override;

    // Publishes what changed now instead of on the next turn, then waits
    // until the window server has every picture handed over so far.
    void flush();
    // The window server's number of one of this process's windows, once published.
    std::optional<uint32_t> serverNumber(int windowNumber) const;
    // Pictures sent so far (unchanged ones are not sent again).
    uint64_t picturesSent() const;

    // A surface this process draws outside its windows (a pop-up menu):
    // published through the same queue. `published` runs on that queue once
    // the window server answered, with its number (nothing when it refused),
    // before the picture is written. Pointer input routed to it goes to `input`.
    using SurfaceInput = std::function<void(const ws::WindowEventRecord& event)>;
    using Published = std::function<void(std::optional<uint32_t> number)>;
    static uint32_t newSurfaceNumber();
    void publishSurface(const ws::WindowPublication& publication, std::optional<Bitmap> picture,
                        SurfaceInput input = {}, Published published = {});
    void withdrawSurface(uint32_t clientNumber);

    // A routed event: dispatched to its window as a person's event.
    bool deliver(const ws::WindowEventRecord& event);

    // Global (top-left origin) and screen (bottom-left origin) coordinates.
    // These read the machine's displays each time; the link keeps the
    // primary display's height between display changes instead.
    static Rect globalRect(const Rect& screenRect);
    static Point screenPoint(Point global);

private:
    struct Entry {
        std::optional<uint32_t> number;
        size_t pictureHash = 0;
        std::string controls; // as last published
    };
    struct Shared;
    void schedule();
    void publishDirty();
    void send(ws::WindowPublication publication, std::optional<Bitmap> picture, Published published = {});
    void withdraw(uint32_t clientNumber);
    // The window's controls, beside its picture (`simmac controls`).
    void publishControls(uint32_t clientNumber, std::string text);
    // The primary display's height (what global y counts down from), read
    // once per display change rather than on every publish: a read can wait
    // for the background queue's write and parse the whole machine state.
    double primaryTop();

    std::shared_ptr<Shared> shared_;
    std::set<int> dirty_;
    std::vector<int> lastOrder_;
    std::map<uint32_t, SurfaceInput> surfaces_;
    bool posted_ = false;
    ObserverToken appearanceToken_;
    ObserverToken screensToken_;
    ObserverToken activationToken_;
    ObserverToken reopenToken_;
    ObserverToken quitToken_;
    ObserverToken mainMenuToken_;
    ObserverToken windowMenuToken_;
    ObserverToken controlsToken_;
    std::optional<double> primaryTop_;
};

} // namespace platform::ui
