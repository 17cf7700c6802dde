#include "Orvelline/permissions/FreshCopy.hpp"

#include <csignal>

#include <nlohmann/json.hpp>

#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Machine.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"

namespace orv::QVPermissionWizard {

namespace {

// The question's answer is one short line; more is drained, not kept.
constexpr size_t keptAnswerBytes = size_t(1) << 20;

std::string singleQuoted(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

std::optional<Readings> askChild(double timeout, const std::string& executable) {
    if (platform::host::sandboxed() || executable.empty()) return std::nullopt;
    platform::SpawnOptions options;
    options.executable = executable;
    options.arguments = {permissionCheckFlag};
    options.out = platform::Stream::Pipe;
    options.err = platform::Stream::Null;
    options.keepOutputBytes = keptAnswerBytes;
    platform::ChildProcess child(options);
    if (!child.started()) return std::nullopt;
    if (!child.wait(timeout)) {
        // Ended and reaped; one that ignores the request is killed.
        child.signalGroup(SIGTERM);
        if (!child.wait(0.2)) child.signalGroup(SIGKILL);
        child.abandon();
        return std::nullopt;
    }
    (void)child.waitForOutput(0.5);
    return freshAnswer(child.stdoutText());
}

platform::DetachedStart startSuccessor(bool background) {
    platform::SpawnOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", successorScript(int32_t(platform::host::pid()),
                                               platform::host::bundlePath().value_or(""), background)};
    options.out = platform::Stream::Inherit;
    options.err = platform::Stream::Inherit;
    return platform::startDetached(options);
}

} // namespace

void enableFreshProcessCheck() {
    freshProcessGrants = [] { return askFreshChild(freshChildTimeout); };
    restartThisProcess = [] { return restartInBackground(); };
}

std::optional<Readings> askFreshChild(double timeout) { return askChild(timeout, platform::host::executablePath()); }

std::optional<Readings> askFreshChildForTests(double timeout, const std::string& executable) {
    return askChild(timeout, executable);
}

std::optional<Readings> freshAnswer(const std::string& output) {
    std::string line;
    size_t end = output.size();
    while (end > 0) {
        const size_t start = output.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        if (end > from && output[from] == '{') {
            line = output.substr(from, end - from);
            break;
        }
        if (start == std::string::npos) break;
        end = start;
    }
    if (line.empty()) return std::nullopt;
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    Readings out;
    for (const auto& [key, value] : j.items()) {
        if (!value.is_boolean()) return std::nullopt;
        out[key] = value.get<bool>();
    }
    return out;
}

std::string regexLiteral(const std::string& text) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string successorScript(int32_t pid, const std::string& bundlePath, bool background) {
    const std::string p = std::to_string(pid);
    const std::string path = singleQuoted(bundlePath);
    // The check names the path as a pattern with every special character
    // escaped, so the copy opened is found and this shell never is.
    const std::string pattern = singleQuoted(regexLiteral(bundlePath + "/Contents/MacOS/"));
    // Once it has seen the new copy it is done: a person may quit that copy
    // a moment later, and it must stay quit.
    return "i=0; while kill -0 " + p + " 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; " +
           "kill -0 " + p + " 2>/dev/null && exit 0; sleep 1; n=0; while [ $n -lt 5 ]; do " + "/usr/bin/open " +
           (background ? "-g " : "") + "'" + path + "'; j=0; while [ $j -lt 100 ]; do /usr/bin/pgrep -f '" + pattern +
           "' >/dev/null && exit 0; sleep 0.1; j=$((j+1)); done; n=$((n+1)); done";
}

void markMidSetupRelaunch(double now) { qvStore().set(midSetupRelaunchKey, platform::Value(now)); }

bool restartInBackground() {
    const auto started = startSuccessor(true);
    if (!started.ok) {
        platform::host::systemLog("QVPermissionWizard: could not start the relauncher (" + started.reason +
                                  "); asking instead");
        return false;
    }
    emitDecision("wizard: PERMISSION HELD BUT UNSEEN: a fresh copy of " + product.name +
                 " holds what this one reads as off; restarting in the background instead of asking");
    markMidSetupRelaunch(platform::Clock::wall());
    platform::MainLoop::postAfter(0.2, [] { platform::ui::Application::shared().terminate(); });
    return true;
}

bool relaunchApp(bool background) {
    if (background) markMidSetupRelaunch(platform::Clock::wall());
    const auto started = startSuccessor(background);
    if (!started.ok) {
        platform::host::systemLog("QVPermissionWizard: could not start the relauncher (" + started.reason +
                                  "); asking instead");
        if (background) qvStore().remove(midSetupRelaunchKey);
        return false;
    }
    platform::ui::Application::shared().terminate();
    return true;
}

bool relaunchAttempted(const std::string& id) {
    return qvStore().getBool(relaunchTriedPrefix + id).value_or(false);
}
void markRelaunchAttempted(const std::string& id) { qvStore().set(relaunchTriedPrefix + id, platform::Value(true)); }
void clearRelaunchAttempted(const std::string& id) { qvStore().remove(relaunchTriedPrefix + id); }

bool shouldAutoRelaunch(bool sawDeny, bool denyNow, bool probeOK, bool alreadyTried) {
    return sawDeny && !denyNow && !probeOK && !alreadyTried;
}

} // namespace orv::QVPermissionWizard
