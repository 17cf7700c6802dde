#include "tools/simmac/WindowCommands.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/CommandArgs.hpp"
#include "tools/simmac/FixtureCommand.hpp"
#include "tools/simmac/Render.hpp"

using namespace platform;
using ws::WindowServer;

namespace simmac {

int windowsCommand(Args&) {
    for (auto& w : WindowServer::shared().windows()) {
        // A window faded out or in still lies where it is listed: its alpha says how much shows.
        char alpha[32] = "";
        if (w.alpha < 1) std::snprintf(alpha, sizeof alpha, " alpha %.2f", w.alpha);
        std::printf("%6u  layer %11d  pid %9d  %-16s (%.1f, %.1f, %.1f, %.1f)%s%s  %s\n", w.number, w.layer,
                    w.ownerPid, w.ownerName.c_str(), w.bounds.minX(), w.bounds.minY(), w.bounds.width(),
                    w.bounds.height(), w.onScreen ? "" : " off", alpha, w.title.c_str());
    }
    return 0;
}

// window <id> frame <x> <y> <w> <h>: moves a window the system owns (System
// Settings'), top-left global points as `windows` lists them.
int windowCommand(Args& a) {
    double v[4];
    char* end = nullptr;
    const unsigned long id = a.empty() ? 0 : std::strtoul(a[0].c_str(), &end, 10);
    if (a.size() == 3 && a[1] == "title" && end && !*end) return simmac::windowTitle(uint32_t(id), a[2]);
    if (a.size() != 6 || a[1] != "frame" || !end || *end) return usage();
    for (int i = 0; i < 4; ++i)
        if (!number(a[size_t(i) + 2], v[i]) || !(std::fabs(v[i]) <= kMaxPoints)) return usage();
    return outcome(WindowServer::shared().setSystemWindowFrame(uint32_t(id), {v[0], v[1], v[2], v[3]}));
}


int displaysCommand(Args&) {
    auto& server = WindowServer::shared();
    for (auto& s : server.screens()) {
        std::printf("display %u%s: \"%s\" uuid %s vendor 0x%X frame (%.0f, %.0f, %.0f, %.0f) scale %.0f bar %.0f",
                    s.id, s.primary ? " (primary)" : "", s.name.c_str(), s.uuid.value_or("-").c_str(), s.vendor,
                    s.frame.minX(), s.frame.minY(), s.frame.width(), s.frame.height(), s.scale, s.menuBarHeight);
        if (s.auxiliaryTopLeft)
            std::printf(" notch %.0f to %.0f", s.auxiliaryTopLeft->maxX(), s.auxiliaryTopRight->minX());
        std::printf("\n");
    }
    for (auto& d : server.onlineDisplays()) std::printf("online %u vendor 0x%X\n", d.id, d.vendor);
    if (server.displaysAsleep()) std::printf("displays asleep\n");
    return 0;
}


int displayCommand(Args& a) {
    auto& server = WindowServer::shared();
    if (a.size() == 1 && (a[0] == "sleep" || a[0] == "wake")) {
        auto e = server.setKnob("displaysAsleep", a[0] == "sleep" ? "on" : "off");
        return e.empty() ? 0 : fail(e);
    }
    if (a.size() == 2 && (a[0] == "increase-contrast" || a[0] == "reduce-motion")) {
        if (a[1] != "on" && a[1] != "off") return usage();
        auto e = server.setKnob(a[0] == "increase-contrast" ? "increaseContrast" : "reduceMotion", a[1]);
        return e.empty() ? 0 : fail(e);
    }
    if (a.size() == 2 && a[0] == "disconnect") return outcome(server.disconnectDisplay(uint32_t(std::atoi(a[1].c_str()))));
    if (a.size() == 6 && a[0] == "frame") {
        double v[4];
        for (int i = 0; i < 4; ++i)
            if (!number(a[size_t(i) + 2], v[i])) return usage();
        return outcome(server.setDisplayFrame(uint32_t(std::atoi(a[1].c_str())), {v[0], v[1], v[2], v[3]}));
    }
    if (a.size() == 4 && a[0] == "flag")
        return outcome(server.setDisplayFlag(uint32_t(std::atoi(a[1].c_str())), a[2], a[3] == "on"));
    if (a.size() == 3 && a[0] == "mirror") {
        std::optional<uint32_t> of;
        if (a[2] != "none") of = uint32_t(std::atoi(a[2].c_str()));
        return outcome(server.setMirror(uint32_t(std::atoi(a[1].c_str())), of));
    }
    if (a.size() == 2 && a[0] == "connect") {
        auto text = fs::readFile(a[1]);
        if (!text) return fail("cannot read " + a[1]);
        auto d = ws::parseDisplay(*text);
        if (!d) return fail(a[1] + ": " + d.error);
        return outcome(server.connectDisplay(*d.value));
    }
    return usage();
}

int screenCommand(Args& a) {
    std::optional<uint32_t> display;
    if (auto v = option(a, "--display")) {
        double id;
        if (!number(*v, id) || id < 0) return fail("--display needs a display id (see simmac displays)");
        display = uint32_t(id);
    }
    if (a.size() == 1 && a[0] != "lock" && a[0] != "unlock") {
        std::string error;
        if (!simmac::screenToPNG(a[0], display, error)) return fail(error);
        std::printf("wrote %s\n", a[0].c_str());
        return 0;
    }
    if (a.size() != 1 || (a[0] != "lock" && a[0] != "unlock")) return usage();
    auto e = WindowServer::shared().setKnob("screenLocked", a[0] == "lock" ? "on" : "off");
    return e.empty() ? 0 : fail(e);
}


int renderCommand(Args& a) {
    std::optional<uint32_t> window;
    if (auto v = option(a, "--window")) window = uint32_t(std::strtoul(v->c_str(), nullptr, 10));
    std::optional<Rect> rect;
    for (size_t i = 0; i + 4 < a.size(); ++i)
        if (a[i] == "--rect") {
            double v[4];
            for (int k = 0; k < 4; ++k)
                if (!number(a[i + 1 + size_t(k)], v[k])) return usage();
            rect = Rect{v[0], v[1], v[2], v[3]};
            a.erase(a.begin() + long(i), a.begin() + long(i) + 5);
            break;
        }
    if (a.size() != 1) return usage();
    std::string error;
    if (!simmac::renderToPNG(a[0], window, rect, error)) return fail(error);
    std::printf("wrote %s\n", a[0].c_str());
    return 0;
}


} // namespace simmac
