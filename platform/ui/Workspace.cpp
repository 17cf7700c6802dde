#include "platform/ui/Workspace.hpp"

#include <cstdlib>

#include "platform/graphics/AppImages.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ui::Workspace {

namespace {

int gLookups = 0;
constexpr double kIconSide = 32;

// The icon the app's bundle names, else the simulated Mac's letter tile.
std::optional<Image> dockIcon(const std::string& name, const std::string& colour,
                              const std::optional<std::string>& bundlePath) {
    if (bundlePath)
        if (auto icon = appBundleIcon(*bundlePath, kIconSide)) return icon;
    return appDockIcon(name, colour, kIconSide);
}

} // namespace

std::optional<Image> runningApplicationIcon(const std::string& bundleId) {
    assertMain("Workspace::runningApplicationIcon");
    ++gLookups;
    for (const auto& app : ws::WindowServer::shared().runningApps())
        if (app.bundleId && *app.bundleId == bundleId) return dockIcon(app.name, app.iconColor, app.bundlePath);
    return std::nullopt;
}

std::optional<Image> runningApplicationIcon(int pid) {
    assertMain("Workspace::runningApplicationIcon");
    ++gLookups;
    auto app = ws::WindowServer::shared().app(pid);
    if (!app) return std::nullopt;
    return dockIcon(app->name, app->iconColor, app->bundlePath);
}

std::optional<std::string> urlForApplication(const std::string& bundleId) {
    if (bundleId.empty()) return std::nullopt;
    auto app = ws::WindowServer::shared().installedApp(bundleId);
    if (!app || !app->bundlePath) return std::nullopt;
    return app->bundlePath;
}

std::optional<std::string> urlForApplicationToOpen(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    auto& server = ws::WindowServer::shared();
    const auto key = server.appForURLScheme(url.substr(0, colon));
    if (!key) return std::nullopt;
    for (const auto& app : server.installedApps())
        if (ws::appKey(app) == *key)
            return app.bundlePath ? *app.bundlePath : app.executablePath;
    return std::nullopt;
}

bool openApplication(const std::string& bundlePath) {
    auto& server = ws::WindowServer::shared();
    for (const auto& app : server.installedApps()) {
        if (!app.bundlePath || *app.bundlePath != bundlePath) continue;
        if (!app.bundleId) return false;
        const auto pid = server.launch(*app.bundleId); // the running one, when it runs
        if (!pid) return false;
        (void)server.activate(*pid); // launched or already running, it comes forward
        return true;
    }
    return false;
}

std::optional<Image> iconForFile(const std::string& path) {
    for (const auto& app : ws::WindowServer::shared().installedApps())
        if (app.bundlePath && *app.bundlePath == path) return dockIcon(app.name, app.iconColor, app.bundlePath);
    return std::nullopt;
}

std::optional<Image> genericApplicationIcon(double side) {
    return Image::withHandler({side, side}, false, [](Context& ctx, const Rect& r) {
        const double k = r.width() / 64;
        const Rect inner(r.minX() + 6 * k, r.minY() + 6 * k, r.width() - 12 * k, r.height() - 12 * k);
        ctx.setFillColor(Color::srgb(0.55, 0.57, 0.62));
        ctx.fill(Path::roundedRect(inner, 11 * k));
        ctx.setFillColor(Color::srgb(0.93, 0.94, 0.96));
        ctx.fill(Path::roundedRect(
            Rect(inner.minX() + 9 * k, inner.minY() + 9 * k, inner.width() - 18 * k, inner.height() - 18 * k), 5 * k));
        return true;
    });
}

std::string displayName(const std::string& path) {
    for (const auto& app : ws::WindowServer::shared().installedApps())
        if (app.bundlePath && *app.bundlePath == path) return app.name;
    std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (last.size() > 4 && last.compare(last.size() - 4, 4, ".app") == 0) last.resize(last.size() - 4);
    return last;
}

int runningIconLookups() { return gLookups; }

} // namespace platform::ui::Workspace
