#include "Orvelline/wizard/PermissionDemos.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/wizard/DragHelper.hpp"
#include "Orvelline/permissions/PermissionProbes.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "Orvelline/wizard/WizardStyle.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using Json = nlohmann::ordered_json;

namespace {

std::string compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json frameJson(const std::optional<platform::Rect>& r) {
    if (!r) return nullptr;
    // Whole numbers, fractions dropped.
    return Json::array({long(r->minX()), long(r->minY()), long(r->width()), long(r->height())});
}

// Writes a line to standard output and, when open, to the output file.
void emit(const std::string& line, std::FILE* file = nullptr) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    if (file) {
        std::fputs((line + "\n").c_str(), file);
        std::fflush(file);
    }
}

// The demo's windows show on the simulated Mac's screen, as a person would
// see them, and take presses from simmac.
void joinWindowServer() {
    std::string error;
    if (!platform::ui::WindowServerStatusBarHost::install(platform::host::bundleIdentifier(), QVPermissionWizard::product.name, &error))
        platform::host::systemLog("Orvelline: the window server did not take this process: " + error);
    platform::ui::WindowServerWindows::install();
}

std::optional<std::string> argumentAfter(const std::vector<std::string>& args, const std::string& flag) {
    const auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end() || it + 1 == args.end()) return std::nullopt;
    return *(it + 1);
}

std::function<bool()> paneProbe(QVPermissionDragHelper::Pane pane) {
    switch (pane) {
    case QVPermissionDragHelper::Pane::accessibility: return [] { return QVPermissionProbes::accessibility(); };
    case QVPermissionDragHelper::Pane::screenRecording: return [] { return QVPermissionProbes::screenRecording(); };
    case QVPermissionDragHelper::Pane::inputMonitoring:
        // Granted and not yet determined both count.
        return [] { return !QVPermissionProbes::listenEventDenied(); };
    case QVPermissionDragHelper::Pane::fullDiskAccess: return [] { return QVPermissionProbes::fullDiskAccess(); };
    }
    return [] { return false; };
}

struct DragRun {
    QVPermissionDragHelper::Pane pane = QVPermissionDragHelper::Pane::accessibility;
    std::function<bool()> probe;
    long ticks = 0, panelTicks = 0, offTicks = 0, authTicks = 0, seconds = 30;
    int exitCode = 3;
    bool grantedAtStart = false;
    std::FILE* file = nullptr;
};

void finish(DragRun& run, int code) {
    run.exitCode = code;
    if (run.file) std::fclose(run.file);
    run.file = nullptr;
    std::fflush(stdout);
    std::_Exit(code);
}

void dragTick(DragRun& run) {
    ++run.ticks;
    auto& ws = platform::ws::WindowServer::shared();
    QVPermissionWizard::DragTick tick;
    tick.t = run.ticks;
    for (const auto& w : ws.windows(platform::ws::kWindowListOnScreenOnly))
        if (w.ownerName == "SecurityAgent" || (w.ownerName == "System Settings" && w.layer > 0)) tick.authDialog = true;
    std::shared_ptr<platform::ui::Window> panel;
    for (const auto& w : platform::ui::Application::shared().windows())
        if (dynamic_cast<QVDragHelperPanel*>(w.get())) {
            panel = w;
            break;
        }
    std::optional<platform::Rect> settings;
    if (auto cg = QVPermissionDragHelper::settingsWindowFrame()) settings = QVPermissionDragHelper::appKitRect(*cg);
    tick.settings = settings;
    // The panel as the window server shows it: one it never published is
    // seen by nobody, whatever the process holds.
    std::optional<platform::Rect> shown;
    if (panel && panel->isVisible())
        for (const auto& w : ws.windows(platform::ws::kWindowListOnScreenOnly))
            if (w.ownerPid == platform::host::pid() && w.clientNumber == uint32_t(panel->windowNumber()))
                shown = QVPermissionDragHelper::appKitRect(w.bounds);
    const bool visible = shown.has_value();
    if (visible) tick.panel = shown;
    if (visible && settings) {
        bool docked = false;
        tick.placement = QVPermissionWizard::dragPlacement(*shown, *settings, docked);
        tick.dockedUnder = docked;
        ++run.panelTicks;
        if (tick.placement == "off") ++run.offTicks;
    }
    if (auto front = ws.frontmostApp(); front && front->bundleId) tick.front = *front->bundleId;
    tick.granted = run.probe();
    emit(QVPermissionWizard::dragTickLine(tick), run.file);
    if (tick.authDialog) ++run.authTicks;
    if (run.ticks < run.seconds) return;
    const bool pass = run.panelTicks >= 1 && run.offTicks == 0;
    if (pass && run.grantedAtStart) run.exitCode = 0;
    const std::string verdict = run.grantedAtStart
                                    ? (pass ? "placement PASS (grant already held, so no grant measured)" : "placement FAIL")
                                    : "no grant in the run";
    emit(QVPermissionWizard::dragEndLine(run.authTicks >= 1, run.probe(), run.panelTicks, run.offTicks, verdict),
         run.file);
    QVPermissionDragHelper::hide();
    finish(run, run.exitCode);
}

} // namespace

namespace QVChecklistDemo {

std::vector<Step> plan;
double start = 0;

std::string grantFile() {
    return platform::fs::join(platform::fs::home(), "." + QVPermissionWizard::product.slug + "/checklist-demo-granted");
}

void runStep(size_t index) {
    if (index >= plan.size()) return;
    char text[64];
    std::snprintf(text, sizeof text, "{\"t\":%.2f}", platform::Clock::uptime() - start);
    emit(text);
    if (plan[index].run) plan[index].run();
}

std::vector<Step> timetable(const std::vector<std::string>& ids, std::function<void(const std::string&)> actOn,
                            std::function<void(const std::vector<std::string>&)> grant, std::function<void()> end) {
    std::vector<Step> steps;
    for (size_t k = 0; k < ids.size(); ++k) {
        const std::string id = ids[k];
        const std::vector<std::string> upTo(ids.begin(), ids.begin() + long(k) + 1);
        steps.push_back({2.0 + 7.0 * double(k), [actOn, id] { actOn(id); }});
        steps.push_back({6.0 + 7.0 * double(k), [grant, upTo] { grant(upTo); }});
    }
    steps.push_back({7.0 * double(ids.size()) + 3.0, std::move(end)});
    return steps;
}

} // namespace QVChecklistDemo

namespace QVPermissionWizard {

std::string dragRefusalLine(long idleSeconds) {
    return compact(Json{{"refused", "needs QV_DRAG_DEMO=1 and 120 s with nobody at this Mac"}, {"idle_s", idleSeconds}});
}

std::string dragPaneErrorLine(const std::string& paneName) {
    return compact(Json{{"error", "unknown pane " + paneName +
                                      "; use accessibility, screenRecording, inputMonitoring or fullDiskAccess"}});
}

std::string dragStartLine(const std::string& pane, const std::string& title, const std::string& os,
                          const std::string& bundle, bool grantedAtStart) {
    return compact(Json{{"pane", pane}, {"title", title}, {"os", os}, {"bundle", bundle},
                        {"granted_at_start", grantedAtStart}});
}

std::string dragTickLine(const DragTick& t) {
    Json j;
    j["t"] = t.t;
    j["panel"] = frameJson(t.panel);
    j["settings"] = frameJson(t.settings);
    j["docked_under"] = t.dockedUnder ? Json(*t.dockedUnder) : Json(nullptr);
    j["placement"] = t.placement;
    j["front"] = t.front;
    j["auth_dialog"] = t.authDialog;
    j["granted"] = t.granted;
    return compact(j);
}

std::string dragEndLine(bool authSeen, bool granted, long panelTicks, long offTicks, const std::string& verdict) {
    return compact(Json{{"done", true}, {"auth_dialog_seen", authSeen}, {"granted", granted},
                        {"panel_ticks", panelTicks}, {"off_ticks", offTicks}, {"verdict", verdict}});
}

std::string checklistStartLine(const std::vector<std::string>& ids, const std::string& hwModel) {
    return compact(Json{{"demo", "checklist"}, {"ids", ids}, {"hw_model", hwModel}});
}

std::string dragPlacement(const platform::Rect& panel, const platform::Rect& settings, bool& dockedUnder) {
    dockedUnder = panel.maxY() <= settings.minY() + QVPermissionDragHelper::tuck + 0.5;
    if (dockedUnder) return "under";
    if (std::abs(panel.minY() - (settings.minY() + 14)) <= 1 && panel.maxY() <= settings.maxY()) return "inside-bottom";
    return "off";
}

int32_t runDragDemo(const std::string& paneName, const std::vector<std::string>& args) {
    static DragRun run;
    if (auto out = argumentAfter(args, "--out")) {
        const std::string path = platform::fs::join(*out, "drag-demo.jsonl");
        std::error_code ec;
        // A link in the way is not followed; the lines then go to standard output only.
        if (!platform::fs::linkOnPath(path)) {
            (void)platform::fs::makeDirs(*out, 0700);
            run.file = std::fopen(path.c_str(), "w");
        }
    }
    const double idle = platform::events::EventSource::secondsSinceLastEventType(
        platform::events::SourceState::CombinedSession, 0xFFFFFFFFu);
    const char* gate = std::getenv("QV_DRAG_DEMO");
    if (!gate || std::string(gate) != "1" || idle < 120) {
        emit(dragRefusalLine(long(idle)), run.file);
        if (run.file) std::fclose(run.file);
        return 9;
    }
    const auto pane = QVPermissionDragHelper::Pane::fromRawValue(paneName);
    if (!pane) {
        emit(dragPaneErrorLine(paneName), run.file);
        if (run.file) std::fclose(run.file);
        return 2;
    }
    run.pane = *pane;
    if (auto s = argumentAfter(args, "--seconds")) {
        char* end = nullptr;
        const long v = std::strtol(s->c_str(), &end, 10);
        if (!s->empty() && end && *end == 0) run.seconds = v;
    }
    run.probe = paneProbe(*pane);
    run.grantedAtStart = run.probe();
    const std::string bundle = platform::host::bundlePath().value_or(platform::host::executablePath());
    emit(dragStartLine(pane->rawValue(), pane->title(), platform::ws::WindowServer::shared().osVersion(), bundle,
                       run.grantedAtStart),
         run.file);
    platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Accessory);
    joinWindowServer();
    run.exitCode = 3;
    QVPermissionDragHelper::Request request;
    request.appName = product.name;
    request.pane = *pane;
    request.openSettings = true;
    if (!run.grantedAtStart) request.probe = run.probe;
    request.onGranted = [] {
        emit(compact(Json{{"granted", true}}), run.file);
        finish(run, 0);
    };
    QVPermissionDragHelper::present(std::move(request));
    platform::MainLoop::repeating(1.0, [] { dragTick(run); }, platform::TimerModes::Common);
    platform::MainLoop::run();
    return run.exitCode;
}

int32_t runChecklistDemo(const std::vector<std::string>&) {
    const std::string model = QVSurvivalCore::hardwareModel();
    if (model.rfind("VirtualMac", 0) != 0) {
        emit(compact(Json{{"refused", "--checklist-demo runs only in a test Mac"}, {"hw_model", model}}));
        return 9;
    }
    if (QVWizardStyle::current() != QVWizardStyle::checklist) {
        emit(compact(Json{{"refused", "set QV_PERMISSION_WIZARD_STYLE=checklist"}}));
        return 2;
    }
    const std::string file = QVChecklistDemo::grantFile();
    (void)platform::fs::removeFile(file);
    std::vector<QVPermission> copies;
    std::vector<std::string> ids;
    for (const auto& p : permissions) {
        const std::string id = p.id;
        copies.emplace_back(p.id, p.title, p.benefit, p.bullets, p.boundary, p.settingsURL,
                            [file, id] {
                                const auto text = platform::fs::readOwnFile(file, 64 * 1024);
                                return text.ok() && text.bytes.find(id) != std::string::npos;
                            },
                            QVPermission::Probe{}, QVPermission::Request{}, p.isOptional, p.costOfSkipping,
                            p.rowsToTick, p.rowNote, p.rowsAreAllRequired, std::nullopt, QVPermission::Hero{}, false,
                            false);
        ids.push_back(id);
    }
    permissions = copies;
    platform::ui::Application::shared().setActivationPolicy(platform::ui::ActivationPolicy::Regular);
    joinWindowServer();
    present(true);
    QVChecklistDemo::start = platform::Clock::uptime();
    emit(checklistStartLine(ids, model));
    QVChecklistDemo::plan = QVChecklistDemo::timetable(
        ids,
        [](const std::string& id) {
            platform::NotificationCenter::defaultCenter().post(QVChecklistDemo::act, platform::NotificationObject(id));
        },
        [file](const std::vector<std::string>& upTo) {
            std::string text;
            for (const auto& id : upTo) text += (text.empty() ? "" : "\n") + id;
            std::string error;
            const std::string folder = std::filesystem::path(file).parent_path().string();
            if (platform::fs::makePrivateDir(folder, &error)) (void)platform::fs::writeOwnFile(file, text);
        },
        [] {
            std::fflush(stdout);
            std::_Exit(0);
        });
    for (size_t i = 0; i < QVChecklistDemo::plan.size(); ++i)
        platform::MainLoop::postAfter(QVChecklistDemo::plan[i].at, [i] { QVChecklistDemo::runStep(i); });
    platform::MainLoop::run();
    return 0;
}

} // namespace QVPermissionWizard

} // namespace orv
