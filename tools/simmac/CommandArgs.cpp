#include "tools/simmac/CommandArgs.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace platform;
using ws::WindowServer;

namespace simmac {

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int outcome(const ws::Outcome& o) { return o ? 0 : fail(o.error); }

bool number(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == 0 && std::isfinite(out);
}

std::optional<std::string> option(Args& args, const std::string& name) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) {
            std::string v = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return v;
        }
    return std::nullopt;
}

bool flag(Args& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == name) {
            args.erase(args.begin() + long(i));
            return true;
        }
    return false;
}

std::optional<ws::AppInfo> runningApp(const std::string& key) {
    char* end = nullptr;
    long pid = std::strtol(key.c_str(), &end, 10);
    for (auto& a : WindowServer::shared().runningApps())
        if ((a.bundleId && *a.bundleId == key) || a.executablePath == key || a.name == key ||
            (*end == 0 && a.pid == pid))
            return a;
    return std::nullopt;
}

std::optional<ws::ItemInfo> findItem(const std::string& app, const std::string& autosave) {
    auto a = runningApp(app);
    if (!a) return std::nullopt;
    const auto state = WindowServer::shared().state();
    for (auto& it : state->items)
        if (it.pid == a->pid && it.autosave == autosave) return WindowServer::shared().item(it.serial);
    return std::nullopt;
}

} // namespace simmac
