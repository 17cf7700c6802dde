#include "tools/simmac/PrivacyCommands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/location/Location.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/signing/Signature.hpp"
#include "platform/usernotify/UserNotifications.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/CommandArgs.hpp"

using namespace platform;

namespace simmac {

namespace {

// The copy a record belongs to, and whether the installed copy of its app
// is that copy (the installed copy: the client's bundle in ~/Applications,
// else in the simulated Mac's /Applications).
std::string grantCopyNote(const privacy::Record& r) {
    if (r.requirement.empty()) return "  copy: any";
    std::string note = "  copy: " + r.requirement;
    for (const std::string& dir : {fs::join(fs::home(), "Applications"), fs::join(fs::simmacRoot(), "root/Applications")}) {
        for (const auto& name : fs::listNames(dir)) {
            const std::string bundle = fs::join(dir, name);
            if (name.size() < 4 || name.substr(name.size() - 4) != ".app") continue;
            if (platform::signing::bundleIdentifier(bundle) != r.client) continue;
            return note + (privacy::requirementOf(bundle) == r.requirement
                               ? " (the installed copy " + bundle + ")"
                               : " (another copy: the installed copy " + bundle + " does not match)");
        }
    }
    return note + " (no installed copy found)";
}

// Processes with an open permission prompt hear that it may be answered,
// and the prompt's window goes once it is.
void announceGrants() {
    (void)platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::privacyWire);
    platform::ws::WindowServer::shared().showPermissionPrompts();
}

int grantOrRevoke(Args& a, bool on) {
    bool unseen = flag(a, "--unseen");
    // `--copy <bundle.app>`: the grant belongs to that copy, as dragging it into the list does.
    std::optional<std::string> copy;
    if (auto it = std::find(a.begin(), a.end(), "--copy"); on && it != a.end()) {
        if (it + 1 == a.end()) return usage();
        copy = privacy::requirementOf(*(it + 1));
        if (!copy) return fail("cannot read the code signature or executable of " + *(it + 1));
        a.erase(it, it + 2);
    }
    if (a.empty() || a.size() > 2) return usage();
    auto s = privacy::serviceNamed(a[0]);
    if (!s) return fail("no privacy service is called " + a[0]);
    std::string client = a.size() == 2 ? a[1] : "com.zentrova.orvelline";
    bool ok = on ? privacy::grant(*s, client, unseen, copy) : privacy::revoke(*s, client);
    if (ok) announceGrants();
    if (ok && *s == privacy::Service::Location) platform::location::announceChange(); // an open prompt is answered
    return ok ? 0 : fail(privacy::lastProblem());
}


} // namespace

int grantCommand(Args& a) { return grantOrRevoke(a, true); }
int revokeCommand(Args& a) { return grantOrRevoke(a, false); }

int grantsCommand(Args&) {
    for (auto& r : privacy::records())
        std::printf("%-15s %-40s %s%s%s\n", privacy::serviceName(r.service), r.client.c_str(),
                    r.allowed ? "allowed" : "off", r.unseenUntilRelaunch ? " (unseen until relaunch)" : "",
                    grantCopyNote(r).c_str());
    std::printf("prompts are answered: %s\n", privacy::promptRule().c_str());
    return 0;
}

int promptsCommand(Args&) {
    for (auto& p : privacy::prompts())
        std::printf("%.3f  %-15s %s\n", p.time, privacy::serviceName(p.service), p.client.c_str());
    return 0;
}

int tccutilCommand(Args& a) {
    if (a.size() < 2 || a[0] != "reset") return usage();
    std::optional<privacy::Service> s;
    if (a[1] != "All") {
        s = privacy::serviceNamed(a[1]);
        if (!s) return fail("no privacy service is called " + a[1]);
    }
    privacy::reset(s, a.size() > 2 ? std::optional<std::string>(a[2]) : std::nullopt);
    announceGrants();
    return 0;
}


int promptRuleCommand(Args& a) {
    if (a.size() != 1 || !privacy::setPromptRule(a[0])) return fail("expected none, allow or deny");
    announceGrants(); // the prompts still open are answered by the new rule
    platform::location::announceChange();
    return 0;
}

int responsibleCommand(Args& a) {
    if (a.size() != 2) return usage();
    std::optional<std::string> c;
    if (a[1] != "none") c = a[1];
    return privacy::setResponsibleOverride(std::atoi(a[0].c_str()), c) ? 0 : fail(privacy::lastProblem());
}

// settings add <Service> <App.app>: the "+" under System Settings' privacy
// list picking that app: its row is switched on, bound to that copy.
int settingsCommand(Args& a) {
    if (a.size() != 3 || a[0] != "add") return usage();
    const auto s = privacy::serviceNamed(a[1]);
    if (!s) return fail("no privacy service is called " + a[1]);
    const auto id = platform::host::infoStringOf(a[2], "CFBundleIdentifier");
    if (!id || id->empty()) return fail(a[2] + " is not an app bundle with an identifier");
    const auto copy = privacy::requirementOf(a[2]);
    if (!copy) return fail("cannot read the code signature or executable of " + a[2]);
    if (!privacy::grant(*s, *id, false, copy)) return fail(privacy::lastProblem());
    announceGrants();
    std::printf("%s: %s is on\n", a[1].c_str(), id->c_str());
    return 0;
}


int noticesCommand(Args& a) {
    namespace un = usernotify;
    if (a.size() == 2 && a[0] == "answer") {
        auto s = un::statusNamed(a[1]);
        if (!s) return usage();
        return un::setScriptedAnswer(*s) ? 0 : fail(un::lastProblem());
    }
    if (a.size() == 2 && a[0] == "add-error")
        return un::setAddError(a[1] == "none" ? "" : a[1]) ? 0 : fail(un::lastProblem());
    if ((a.size() == 2 || a.size() == 3) && a[0] == "click") {
        const auto why = un::click(a[1], a.size() == 3 ? std::optional<std::string>(a[2]) : std::nullopt);
        return why ? fail(*why) : 0;
    }
    if (!a.empty()) return usage();
    for (auto& n : un::delivered()) {
        std::printf("%-28s %-30s %s%s\n  %s\n", n.bundle.c_str(), n.identifier.c_str(), n.title.c_str(),
                    n.category.empty() ? "" : ("  [" + n.category + "]").c_str(), n.body.c_str());
        if (!n.userInfo.empty()) std::printf("  user info: %s\n", un::describe(n.userInfo).c_str());
        if (!n.presentation.empty()) {
            std::string shown;
            for (const auto& p : n.presentation) shown += (shown.empty() ? "" : ", ") + p;
            std::printf("  presented while frontmost: %s\n", shown.c_str());
        }
    }
    return 0;
}


} // namespace simmac
