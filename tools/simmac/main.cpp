// simmac: shows and changes the simulated Mac under $ORV_SIMMAC, for people
// and for tests. Every change goes through the platform library, so the
// running app and every other process see it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/model/LanguageModel.hpp"
#include "platform/notify/DarwinNotify.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/AccountCommand.hpp"
#include "tools/simmac/BluetoothCommand.hpp"
#include "tools/simmac/BrowserCommand.hpp"
#include "tools/simmac/CalendarCommand.hpp"
#include "tools/simmac/CommandArgs.hpp"
#include "tools/simmac/Companion.hpp"
#include "tools/simmac/ControlsCommand.hpp"
#include "tools/simmac/DefaultsCommand.hpp"
#include "tools/simmac/DockCommand.hpp"
#include "tools/simmac/FeedbackCommand.hpp"
#include "tools/simmac/FixtureCommand.hpp"
#include "tools/simmac/FormerProductCommand.hpp"
#include "tools/simmac/HostCommand.hpp"
#include "tools/simmac/IncumbentCommand.hpp"
#include "tools/simmac/InputCommands.hpp"
#include "tools/simmac/InternetCommand.hpp"
#include "tools/simmac/ItemInput.hpp"
#include "tools/simmac/KeychainCommand.hpp"
#include "tools/simmac/LocationCommand.hpp"
#include "tools/simmac/LoginItemsCommand.hpp"
#include "tools/simmac/NetworkCommand.hpp"
#include "tools/simmac/OpenTool.hpp"
#include "tools/simmac/PasteboardCommand.hpp"
#include "tools/simmac/PowerCommand.hpp"
#include "tools/simmac/Prefs.hpp"
#include "tools/simmac/PrivacyCommands.hpp"
#include "tools/simmac/ResetCommand.hpp"
#include "tools/simmac/ScreenshotCommand.hpp"
#include "tools/simmac/SiblingCommand.hpp"
#include "tools/simmac/SystemTimeCommands.hpp"
#include "tools/simmac/TypeCommand.hpp"
#include "tools/simmac/UpdatesCommand.hpp"
#include "tools/simmac/WiFiCommand.hpp"
#include "tools/simmac/WindowCommands.hpp"

using namespace platform;
using ws::WindowServer;

namespace simmac {
namespace {

const char* policyName(ws::Policy p) {
    return p == ws::Policy::Regular ? "regular" : p == ws::Policy::Accessory ? "accessory" : "prohibited";
}

int showCommand(Args&) {
    std::fputs(ws::describeBar(WindowServer::shared().bar()).c_str(), stdout);
    return 0;
}

int appsCommand(Args&) {
    // The parent is the last column: 1 for an app the system launched.
    for (auto& a : WindowServer::shared().runningApps()) {
        const int parent = a.simulated ? a.parentPid.value_or(1) : platform::host::parentPidOf(a.pid);
        std::printf("%9d  %-11s %s %-34s %-24s parent %d\n", a.pid, policyName(a.policy), a.active ? "*" : " ",
                    a.bundleId.value_or("-").c_str(), a.name.c_str(), parent);
    }
    return 0;
}

int installedCommand(Args&) {
    for (auto& a : WindowServer::shared().installedApps())
        std::printf("%-36s %-22s %s\n", a.bundleId.value_or("-").c_str(), a.name.c_str(),
                    a.bundlePath.value_or(a.executablePath).c_str());
    return 0;
}

int launchCommand(Args& a) {
    if (a.size() != 1) return usage();
    std::string error;
    auto pid = WindowServer::shared().launch(a[0], &error);
    if (!pid) return fail(error);
    std::printf("%d\n", *pid);
    return 0;
}

int quitCommand(Args& a) {
    if (a.size() != 1) return usage();
    auto app = runningApp(a[0]);
    if (!app) return fail(a[0] + " is not running");
    if (!app->simulated) {
        // A real process is asked, as the system asks an app to quit.
        const auto posted = platform::DistributedNotificationCenter::defaultCenter().post(
            platform::notices::quitWire, std::nullopt, {{"pid", int64_t(app->pid)}});
        return posted.value ? 0 : fail("the quit request to " + a[0] + " could not be sent: " + posted.error);
    }
    return outcome(WindowServer::shared().quit(app->pid));
}

int relaunchCommand(Args& a) {
    if (a.size() != 1) return usage();
    std::string error;
    auto pid = WindowServer::shared().relaunch(a[0], &error);
    if (!pid) return fail(error);
    std::printf("%d\n", *pid);
    return 0;
}

int addCommand(Args& a) {
    ws::ItemRequest req;
    if (auto v = option(a, "--autosave")) req.autosave = *v;
    if (auto v = option(a, "--title")) req.title = *v;
    if (auto v = option(a, "--description")) req.description = *v;
    if (auto v = option(a, "--identifier")) req.identifier = *v;
    if (auto v = option(a, "--glyph")) req.art = {ws::Art::Kind::Glyph, *v, ""};
    if (auto v = option(a, "--content")) {
        if (!number(*v, req.content) || req.content < 0) return fail("--content needs a width in points");
    } else {
        req.content = 22;
    }
    if (auto v = option(a, "--length")) {
        if (!number(*v, req.length) || req.length < 0) return fail("--length needs points");
    }
    if (flag(a, "--square")) req.length = ws::kSquareLength;
    if (a.size() != 1) return usage();
    auto app = runningApp(a[0]);
    if (!app) return fail(a[0] + " is not running");
    if (req.art.kind == ws::Art::Kind::None) req.art = {ws::Art::Kind::Glyph, "circle", ""};
    std::string error;
    auto serial = WindowServer::shared().createItem(app->pid, req, &error);
    if (!serial) return fail(error);
    auto it = WindowServer::shared().item(*serial);
    std::printf("%s at x %.1f\n", it->autosave.c_str(), it->axFrame.minX());
    return 0;
}

int itemOp(Args& a, const std::string& op) {
    if (a.size() != 2) return usage();
    auto it = findItem(a[0], a[1]);
    if (!it) return fail(a[0] + " has no item called " + a[1]);
    auto& server = WindowServer::shared();
    if (op == "remove") return outcome(server.removeItem(it->serial));
    return outcome(server.setItemVisible(it->serial, op == "show"));
}

int lengthCommand(Args& a) {
    double length;
    if (a.size() != 3) return usage();
    if (a[2] == "variable") length = ws::kVariableLength;
    else if (a[2] == "square") length = ws::kSquareLength;
    else if (!number(a[2], length) || length < 0) return fail("a length is points, variable or square");
    auto it = findItem(a[0], a[1]);
    if (!it) return fail(a[0] + " has no item called " + a[1]);
    ws::ItemChanges c;
    c.length = length;
    return outcome(WindowServer::shared().updateItem(it->serial, c));
}

int openCommand(Args& a) {
    // An application bundle opens as a person opens it (the `open` stand-in).
    if (!a.empty() && (a[0] == "-g" || fs::isDirectory(a[0]))) return simmac_tool::open(a);
    if (a.size() != 1) return usage();
    if (!ui::feedback::openURL(a[0])) return fail("no app here opens " + a[0]);
    // An app started for the address must get ready in time.
    if (!ui::feedback::waitForPendingOpens()) return fail("the app that opens it was not ready in time");
    if (auto front = WindowServer::shared().frontmostApp(); front && front->bundleId == "com.apple.systempreferences")
        for (auto& w : WindowServer::shared().windows())
            if (w.ownerPid == front->pid && w.layer == 0) std::printf("%s shows \"%s\"\n", front->name.c_str(), w.title.c_str());
    return 0;
}

int openedCommand(Args& a) {
    if (!a.empty()) return usage();
    const std::string path = fs::join(fs::simmacRoot(), "log/opened-urls.log");
    auto text = fs::readOwnFile(path, fs::kMaxLogFileBytes);
    if (text.refused()) return fail(text.error);
    if (!text.ok()) {
        std::printf("No address was opened yet.\n");
        return 0;
    }
    std::fputs(text.bytes.c_str(), stdout);
    return 0;
}

int screenshareCommand(Args& a) {
    if (a.size() != 1 || (a[0] != "on" && a[0] != "off")) return usage();
    auto e = WindowServer::shared().setKnob("screenSharing", a[0]);
    return e.empty() ? 0 : fail(e);
}

int modelCommand(Args& a) {
    namespace md = model;
    if (a.empty()) {
        const md::Script s = md::script();
        std::printf("model %s, latency %g s\n", s.available ? "available" : "unavailable", s.latency);
        for (auto& e : s.table)
            std::printf("  \"%s\" -> %s\n", e.prompt.c_str(), e.answer ? ("\"" + *e.answer + "\"").c_str() : "fails");
        std::printf("  anything else -> %s\n", s.otherwise ? ("\"" + *s.otherwise + "\"").c_str() : "fails");
        return 0;
    }
    bool ok = false;
    double v = 0;
    if (a.size() == 1 && (a[0] == "on" || a[0] == "off")) ok = md::setAvailable(a[0] == "on");
    else if (a.size() == 2 && a[0] == "latency") {
        if (!number(a[1], v) || v < 0 || v > 600) return fail("latency takes seconds from 0 to 600");
        ok = md::setLatency(v);
    } else if (a.size() == 3 && a[0] == "answer") ok = md::setAnswer(a[1], a[2]);
    else if (a.size() == 2 && a[0] == "fail") ok = md::setAnswer(a[1], std::nullopt);
    else if (a.size() == 2 && a[0] == "otherwise") ok = md::setOtherwise(a[1] == "fail" ? std::nullopt : std::optional(a[1]));
    else if (a.size() == 1 && a[0] == "clear") ok = md::clearTable();
    else if (a.size() == 1 && a[0] == "asked") {
        for (auto& q : md::asked()) std::printf("%.3f  \"%s\"\n", q.time, q.prompt.c_str());
        return 0;
    } else return usage();
    return ok ? 0 : fail(md::lastProblem());
}

} // namespace
} // namespace simmac

using namespace simmac;

int main(int argc, char** argv) {
    MainLoop::adoptCurrentThread();
    Args args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    std::string cmd = args.front();
    args.erase(args.begin());
    // Titles, names and knob values are stored as text: bytes that are not
    // UTF-8 could never be written, so they are refused here.
    for (const auto& a : args)
        if (!intl::isValidUtf8(a)) return fail("\"" + intl::repairUtf8(a) + "\" is not UTF-8 text; nothing was changed");
    auto& server = WindowServer::shared();
    // A damaged state file is moved aside and reported once, here too.
    server.state();

    static const std::map<std::string, std::function<int(Args&)>> table = {
        {"show", showCommand},
        {"render", renderCommand},
        {"apps", appsCommand},
        {"installed", installedCommand},
        {"windows", windowsCommand},
        {"window", windowCommand},
        {"settings", settingsCommand},
        {"displays", displaysCommand},
        {"launch", launchCommand},
        {"quit", quitCommand},
        {"relaunch", relaunchCommand},
        {"add", addCommand},
        {"remove", [](Args& a) { return itemOp(a, "remove"); }},
        {"hide", [](Args& a) { return itemOp(a, "hide"); }},
        {"show-item", [](Args& a) { return itemOp(a, "show"); }},
        {"move", moveCommand},
        {"length", lengthCommand},
        {"click", clickCommand},
        {"key", keyCommand},
        {"field", simmac::fieldCommand},
        {"touch", touchCommand},
        {"click-item", simmac::clickItemCommand},
        {"scroll", simmac::scrollCommand},
        {"drag", dragCommand},
        {"pointer", pointerCommand},
        {"mouse", mouseCommand},
        {"display", displayCommand},
        {"screen", screenCommand},
        {"notices", noticesCommand},
        {"calendar", simmac::calendarCommand},
        {"location", simmac::locationCommand},
        {"bluetooth", simmac::bluetoothCommand},
        {"notify",
         [](Args& a) {
             if (a.size() != 1) return usage();
             return platform::darwinnotify::post(a[0]) ? 0 : fail("the name could not be posted");
         }},
        {"open", openCommand},
        {"dock", simmac::dockCommand},
        {"front", simmac::frontCommand},
        {"screenshot", simmac::screenshotCommand},
        {"screenshots", simmac::screenshotsCommand},
        {"mainmenu", simmac::mainMenuCommand},
        {"opened", openedCommand},
        {"screenshare", screenshareCommand},
        {"preset", [](Args& a) { return a.size() == 1 ? outcome(WindowServer::shared().applyPreset(a[0])) : usage(); }},
        {"knob",
         [](Args& a) {
             if (a.size() != 2) return usage();
             auto e = WindowServer::shared().setKnob(a[0], a[1]);
             return e.empty() ? 0 : fail(e);
         }},
        {"knobs",
         [](Args&) {
             std::printf("%s\n", ws::knobsText(WindowServer::shared().state()->knobs).c_str());
             return 0;
         }},
        {"latency",
         [](Args& a) {
             if (a.size() != 2) return usage();
             std::vector<double> list;
             std::string cur;
             std::istringstream in(a[1] == "default" ? "" : a[1]);
             while (std::getline(in, cur, ',')) {
                 double v;
                 if (!number(cur, v)) return fail("latency takes seconds, such as 0.005 or 0.05,0.3");
                 list.push_back(v);
             }
             return outcome(WindowServer::shared().setAxLatency(a[0], list));
         }},
        {"os", [](Args& a) { return a.size() == 1 ? outcome(WindowServer::shared().setOsVersion(a[0])) : usage(); }},
        {"appearance",
         [](Args& a) { return a.size() == 1 ? outcome(WindowServer::shared().setAppearance(a[0])) : usage(); }},
        {"agent",
         [](Args& a) { return a.size() == 1 && a[0] == "restart" ? outcome(WindowServer::shared().restartAgent()) : usage(); }},
        {"controlcenter",
         [](Args& a) {
             if (a.size() == 1 && a[0] == "restart") return outcome(WindowServer::shared().restartControlCenter());
             return a.size() == 2 ? simmac::controlCenterCommand(a) : usage();
         }},
        {"menu", simmac::menuCommand},
        {"controls", simmac::controlsCommand},
        {"press", simmac::pressCommand},
        {"type", simmac::typeCommand},
        {"prefs", simmac::prefsCommand},
        {"defaults", simmac::defaultsCommand},
        {"incumbent", simmac::incumbentCommand},
        {"internet", simmac::internetCommand},
        {"feedback", simmac::feedbackCommand},
        {"pasteboard", simmac::pasteboardCommand},
        {"codesign", simmac::codesignCommand},
        {"updates", simmac::updatesCommand},
        {"tap", tapCommand},
        {"grant", grantCommand},
        {"revoke", revokeCommand},
        {"grants", grantsCommand},
        {"prompts", promptsCommand},
        {"prompt-rule", promptRuleCommand},
        {"tccutil", tccutilCommand},
        {"responsible", responsibleCommand},
        {"presses", pressesCommand},
        {"idle", idleCommand},
        {"power", simmac::powerCommand},
        {"wifi", simmac::wifiCommand},
        {"keychain", simmac::keychainCommand},
        {"account", simmac::accountCommand},
        {"browser", simmac::browserCommand},
        {"passkey", simmac::passkeyCommand},
        {"usb", simmac::usbCommand},
        {"sibling",
         [](Args& a) {
             // The maker's other apps, by their short names.
             if (!a.empty() && a[0] == "tarrowin") {
                 a.erase(a.begin());
                 return simmac::tarrowinCommand(a);
             }
             if (a.size() == 3 && a[0] == "sallowmere") return simmac::companionScript({a[1], a[2]});
             static const std::map<std::string, std::string> siblings = {{"sallowmere", "com.zentrova.sallowmere"}};
             const auto it = a.size() == 2 ? siblings.find(a[0]) : siblings.end();
             if (it == siblings.end() || (a[1] != "installed" && a[1] != "missing")) return usage();
             return outcome(WindowServer::shared().setCatalogAppInstalled(it->second, a[1] == "installed"));
         }},
        {"former-product", simmac::formerProductCommand},
        {"post", simmac::postCommand},
        {"network", simmac::networkCommand},
        {"model", modelCommand},
        {"tz", simmac::tzCommand},
        {"computer-name", simmac::computerNameCommand},
        {"host", simmac::hostCommand},
        {"loginitems", simmac::loginItemsCommand},
        {"login", simmac::loginCommand},
        {"ombrel", simmac::ombrelCommand},
        {"console", simmac::consoleCommand},
        {"notice", simmac::noticeCommand},
        {"priority", simmac::priorityCommand},
        {"reset", simmac::resetCommand},
        {"logout", [](Args&) { return outcome(WindowServer::shared().logout()); }},
    };
    // Places and sizes on the simulated Mac run to +-100000 points: a number
    // beyond is a mistake, refused before anything changes.
    static const std::set<std::string> geometric = {"move", "click", "drag", "mouse", "pointer", "scroll", "display",
                                                    "length", "click-item", "touch"};
    if (geometric.count(cmd))
        for (const auto& arg : args) {
            char* end = nullptr;
            const double v = std::strtod(arg.c_str(), &end);
            if (!arg.empty() && *end == 0 && !(std::fabs(v) <= kMaxPoints))
                return fail(arg + " is out of range: places and sizes run from -100000 to 100000 points; nothing was "
                                  "changed");
        }
    auto it = table.find(cmd);
    if (it == table.end()) {
        if (cmd == "-h" || cmd == "--help" || cmd == "help") {
            usage();
            return 0;
        }
        std::fprintf(stderr, "simmac: no command is called \"%s\"\n", cmd.c_str());
        return usage();
    }
    // A change the state file did not store is no success.
    const std::string problemBefore = server.lastProblem();
    const int rc = it->second(args);
    const std::string problem = server.lastProblem();
    if (rc == 0 && problem != problemBefore && problem.find("not written") != std::string::npos) return fail(problem);
    return rc;
}

