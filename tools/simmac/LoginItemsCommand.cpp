#include "tools/simmac/LoginItemsCommand.hpp"

#include <cstdio>
#include <optional>

#include "platform/fs/Fs.hpp"
#include "platform/fs/MacPath.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/ui/Application.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {
namespace {

namespace login = platform::login;

int loginUsage() {
    std::fputs("usage: simmac loginitems\n"
               "       simmac loginitems add <bundle id> <path> [--off]\n"
               "       simmac loginitems remove <bundle id> [<path>]\n"
               "       simmac loginitems allow|deny <bundle id>\n"
               "       simmac loginitems approval required|automatic\n"
               "       simmac loginitems service normal|hang|refuse <text>|notfound|none\n",
               stderr);
    return 2;
}

int kept(bool ok) {
    if (ok) return 0;
    const std::string why = login::lastProblem();
    std::fprintf(stderr, "simmac: %s\n", why.empty() ? "the change was refused" : why.c_str());
    return 1;
}

const char* dispositionText(login::Disposition d) {
    switch (d) {
    case login::Disposition::enabled: return "enabled";
    case login::Disposition::approval: return "requires approval";
    case login::Disposition::off: return "off";
    }
    return "enabled";
}

int list() {
    const auto rows = login::rows();
    if (rows.empty()) std::puts("no login items");
    for (const auto& r : rows)
        std::printf("%s  %s  %s%s%s\n", r.bundleID.c_str(), r.path.c_str(), dispositionText(r.disposition),
                    login::copyExists(r.path) ? "" : "  missing", r.registration ? "" : "  (record)");
    const auto script = login::serviceScript();
    if (script.mode == login::Mode::hang) std::puts("service: hangs past every deadline");
    else if (script.mode == login::Mode::refuse) std::printf("service: refuses changes (%s)\n", script.refusal.c_str());
    else if (script.mode == login::Mode::notfound) std::puts("service: cannot find the item");
    else if (script.mode == login::Mode::none) std::puts("service: hands back no object");
    if (login::approvalRequired()) std::puts("approval: required");
    return 0;
}

} // namespace

int loginItemsCommand(std::vector<std::string>& a) {
    if (a.empty()) return list();
    const std::string& verb = a[0];
    if (verb == "add" && (a.size() == 3 || (a.size() == 4 && a[3] == "--off")))
        return kept(login::addRecord(a[1], platform::fs::macPath(a[2]), a.size() == 3));
    if (verb == "remove" && (a.size() == 2 || a.size() == 3))
        return kept(login::removeRecord(a[1], a.size() == 3 ? std::optional(platform::fs::macPath(a[2])) : std::nullopt));
    if ((verb == "allow" || verb == "deny") && a.size() == 2) return kept(login::setAllowed(a[1], verb == "allow"));
    if (verb == "approval" && a.size() == 2 && (a[1] == "required" || a[1] == "automatic"))
        return kept(login::setApprovalRequired(a[1] == "required"));
    if (verb == "service") {
        login::ServiceScript script;
        if (a.size() == 3 && a[1] == "refuse" && !a[2].empty()) {
            script.mode = login::Mode::refuse;
            script.refusal = a[2];
            return kept(login::setServiceScript(script));
        }
        if (a.size() != 2) return loginUsage();
        if (a[1] == "normal") script.mode = login::Mode::normal;
        else if (a[1] == "hang") script.mode = login::Mode::hang;
        else if (a[1] == "notfound") script.mode = login::Mode::notfound;
        else if (a[1] == "none") script.mode = login::Mode::none;
        else return loginUsage();
        return kept(login::setServiceScript(script));
    }
    return loginUsage();
}

int loginCommand(std::vector<std::string>& a) {
    if (!a.empty()) {
        std::fputs("usage: simmac login\n", stderr);
        return 2;
    }
    // Every enabled registration whose copy exists opens in the background,
    // as a login item; one waiting for approval or naming a missing copy does not.
    int failures = 0;
    for (const auto& r : login::rows()) {
        if (!r.registration || r.disposition != login::Disposition::enabled || !login::copyExists(r.path)) continue;
        const auto exe = platform::host::bundleExecutable(platform::fs::systemPath(r.path));
        if (!exe) {
            std::fprintf(stderr, "simmac: %s\n", exe.error.c_str());
            ++failures;
            continue;
        }
        platform::SpawnOptions options;
        options.executable = *exe.value;
        options.environment[platform::ui::kLaunchEventVariable] = "oapp lgit";
        options.out = platform::Stream::Null;
        options.err = platform::Stream::Null;
        const platform::DetachedStart started = platform::startDetached(options);
        if (!started.ok) {
            std::fprintf(stderr, "simmac: %s could not start: %s\n", r.path.c_str(), started.reason.c_str());
            ++failures;
            continue;
        }
        (void)platform::host::recordSystemLaunch(started.pid);
        std::printf("opened %s at login (pid %d)\n", r.bundleID.c_str(), started.pid);
    }
    const auto loggedIn = platform::ws::WindowServer::shared().login();
    if (!loggedIn.ok) {
        std::fprintf(stderr, "simmac: %s\n", loggedIn.error.c_str());
        return 1;
    }
    return failures ? 1 : 0;
}

} // namespace simmac
