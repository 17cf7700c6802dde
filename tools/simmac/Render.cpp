#include "tools/simmac/Render.hpp"

#include "platform/capture/Capture.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {

using namespace platform;

bool renderToPNG(const std::string& path, std::optional<uint32_t> window, std::optional<Rect> rect,
                 std::string& error) {
    if (path.empty() || path.front() != '/') {
        error = "refused: '" + path + "' is not an absolute path";
        return false;
    }
    capture::ImageResult r;
    if (window) {
        r = capture::renderWindow(*window, 0);
    } else {
        auto bar = ws::WindowServer::shared().bar();
        if (!bar.present) {
            error = "no display is online, so there is no bar to draw";
            return false;
        }
        // The bar band of the active display, at its backing scale.
        double height = bar.height > 0 ? bar.height : 24;
        r = capture::renderDisplay(bar.displayId,
                                   rect.value_or(Rect{0, bar.top - bar.display.minY(), bar.display.width(), height}), 0);
    }
    if (!r.value) {
        error = r.error;
        return false;
    }
    auto w = r.value->writePNG(path, true);
    if (!w) {
        error = w.error;
        return false;
    }
    return true;
}

bool screenToPNG(const std::string& path, std::optional<uint32_t> display, std::string& error) {
    if (path.empty() || path.front() != '/') {
        error = "refused: '" + path + "' is not an absolute path";
        return false;
    }
    auto& server = ws::WindowServer::shared();
    uint32_t id = display.value_or(server.bar().present ? server.bar().displayId : server.mainDisplayId());
    if (!id) {
        error = "no display is online";
        return false;
    }
    auto r = capture::renderDisplay(id, std::nullopt, 0);
    if (!r.value) {
        error = r.error;
        return false;
    }
    auto w = r.value->writePNG(path, true);
    if (!w) {
        error = w.error;
        return false;
    }
    return true;
}

} // namespace simmac
