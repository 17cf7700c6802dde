#include "Orvelline/app/CaptureGate.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/WholeNumber.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Machine.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::CaptureGate {

const char* const watchedWhy =
    "a Screen Sharing session is watching this Mac, or netstat could not be read (on macOS 27 an ad-hoc signed "
    "build cannot see TCP connections: sign it with the Developer ID)";

const std::set<std::string> quarleyModels = {"Mac15,12", "Mac16,12"};
const std::set<std::string> quarleyUUIDs = {"6F1C2A8E-93B4-4D57-A0E2-5C7B19D3F846",
                                            "B38E07D4-1A6F-4C92-8E5D-2F40A9C6E713"};

namespace {

using json = nlohmann::json;

std::optional<std::string> environment(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool matches(const std::string& text, const char* pattern) { return platform::intl::regexFind(text, pattern); }


std::optional<std::string> readMarker(const std::string& run) {
    return platform::fs::readFile(platform::fs::join(runDir(run), "request.json"));
}

Verdict refuse(std::string why) { return Verdict::failure(std::move(why)); }

Verdict allowedUnlessWatched() {
    if (screenSharingWatching()) return refuse(watchedWhy);
    return Verdict::success();
}

} // namespace

Hooks& hooks() {
    static auto* h = new Hooks();
    return *h;
}

Verdict check() {
    const std::string run = environment("QUELMAR_CAPTURE_RUN").value_or("");
    if (run.empty()) return refuse("not started by the Quelmar Capture Service (run: quelmar-capture <product> <job>)");
    if (!isQuarley()) return refuse("this Mac is not the Quarley; capture runs only there");
    if (!liveRun(run)) return refuse("QUELMAR_CAPTURE_RUN names no live Quelmar Capture Service run on this Mac");
    if (!sandboxed() && offscreenRun(readMarker(run))) return Verdict::success();
    return unattended(run);
}

std::optional<int> refusal(std::FILE* err) {
    const Verdict v = check();
    if (v) return std::nullopt;
    std::fprintf(err, "capture refused: %s\n", v.error.c_str());
    std::fflush(err);
    return refusalExit;
}

bool isQuarley() {
    const auto model = platform::host::sysctlString("hw.model");
    if (!model || !quarleyModels.count(*model)) return false;
    return quarleyUUIDs.count(platform::defaults::platformUUID()) > 0;
}

bool liveRun(const std::string& run) {
    // Checked before the identifier goes into any path.
    if (!matches(run, "^[A-Za-z0-9][\\w.-]*$") || run.find("..") != std::string::npos) return false;
    const std::string dir = runDir(run);
    if (!platform::fs::exists(platform::fs::join(dir, "request.json")) ||
        platform::fs::exists(platform::fs::join(dir, "result.json")))
        return false;
    if (sandboxed()) return true;
    const auto lock = platform::fs::readFile(platform::fs::join(loginHome(), ".quelmar-capture/gui.lock"));
    if (!lock) return false;
    return runnerHolds(run, lock, pidAlive);
}

std::string runDir(const std::string& run) { return platform::fs::join(loginHome(), ".quelmar-capture/runs/" + run); }

bool offscreenRun(const std::optional<std::string>& request) {
    if (!request) return false;
    const json root = platform::jsonio::parseBounded(*request);
    if (root.is_discarded() || !root.is_object()) return false;
    const auto job = root.find("job");
    const auto manifest = root.find("manifest");
    if (job == root.end() || !job->is_string() || manifest == root.end() || !manifest->is_object()) return false;
    const auto jobs = manifest->find("jobs");
    if (jobs == manifest->end() || !jobs->is_object()) return false;
    const auto entry = jobs->find(job->get<std::string>());
    if (entry == jobs->end() || !entry->is_object()) return false;
    const auto offscreen = entry->find("offscreen");
    return offscreen != entry->end() && offscreen->is_boolean() && offscreen->get<bool>();
}

Verdict unattended(const std::string& run) {
    if (sandboxed()) {
        if (auto why = preflightRefusal(readMarker(run), platform::Clock::wall())) return refuse(*why);
        const auto idle = idleSeconds();
        if (!idle || !wholeNumber(*idle)) return refuse("the idle timer could not be read, so presence cannot be read");
        if (*idle >= graceSeconds) return allowedUnlessWatched();
        return refuse("someone is at this Mac (input " + wholeText(*idle) + "s ago, under " + std::to_string(graceSeconds) +
                      "s; sandboxed idle read)");
    }
    const std::string tool = platform::fs::join(loginHome(), ".local/bin/trennick-check");
    if (!platform::fs::isRegularFile(tool) || ::access(tool.c_str(), X_OK) != 0)
        return refuse("trennick-check is not installed, so presence cannot be read");
    platform::SpawnOptions options;
    options.executable = tool;
    options.out = platform::Stream::Null;
    options.err = platform::Stream::Null;
    options.environment["TRENNICK_GRACE"] = std::to_string(graceSeconds);
    const auto result = platform::runProcess(options);
    if (!result.status.started()) return refuse("trennick-check failed (" + result.status.reason + ")");
    if (result.status.kind == platform::ExitStatus::Kind::Exited && result.status.code == 0)
        return allowedUnlessWatched();
    const std::string status = result.status.kind == platform::ExitStatus::Kind::Exited
                                   ? std::to_string(result.status.code)
                                   : result.status.description();
    return refuse("someone is at this Mac (trennick-check exit " + status + ")");
}

std::optional<std::string> preflightRefusal(const std::optional<std::string>& marker, double now) {
    const std::string missing = "the run marker carries no runner presence check, so a manual hold cannot be ruled out";
    if (!marker) return missing;
    const json root = platform::jsonio::parseBounded(*marker);
    if (root.is_discarded() || !root.is_object()) return missing;
    const auto preflight = root.find("preflight_unix");
    if (preflight == root.end() || !preflight->is_number()) return missing;
    const double age = now - preflight->get<double>();
    if (age >= -5 && age <= preflightMaxAge) return std::nullopt;
    if (!wholeNumber(age)) return "the runner's presence check carries no usable time, so a manual hold cannot be ruled out";
    return "the runner's presence check is " + wholeText(age) + "s old (limit " + std::to_string(preflightMaxAge) +
           "s), so a manual hold cannot be ruled out";
}

std::string loginHome(const std::optional<std::string>& fixedUserHome) {
    if (!sandboxed() && fixedUserHome && !fixedUserHome->empty()) {
        std::vector<char> buf(16384);
        struct passwd pw {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
            *found->pw_dir)
            return found->pw_dir;
    }
    return platform::fs::home();
}

std::string loginHome() { return loginHome(environment("CFFIXED_USER_HOME")); }

bool sandboxed() { return hooks().sandboxed ? hooks().sandboxed() : platform::host::sandboxed(); }

std::optional<double> idleSeconds() {
    if (hooks().idleSeconds) return hooks().idleSeconds();
    // Seconds since the last input event of any kind the window server saw.
    const double s = platform::events::EventSource::secondsSinceLastEventType(
        platform::events::SourceState::HIDSystem, platform::events::kAnyInputEventType);
    if (!std::isfinite(s) || s < 0) return std::nullopt;
    return s;
}

bool screenSharingWatching() {
    platform::SpawnOptions options;
    options.executable = "/usr/sbin/netstat";
    options.arguments = {"-an", "-p", "tcp"};
    options.out = platform::Stream::Pipe;
    options.err = platform::Stream::Null;
    const auto result = platform::runProcess(options);
    if (!result.status.started()) return true;
    const bool normal = result.status.kind == platform::ExitStatus::Kind::Exited;
    return screenSharingVerdict(normal ? result.status.code : -1, normal, result.output);
}

bool screenSharingVerdict(int status, bool normalExit, const std::string& text) {
    if (!normalExit || status != 0) return true;
    if (text.find("Active Internet connections") == std::string::npos) return true;
    if (text.find("Foreign Address") == std::string::npos) return true;
    return matches(text, "[.:]5900[ \\t]+\\S+[ \\t]+ESTABLISHED");
}

bool runnerHolds(const std::string& run, const std::optional<std::string>& lockText,
                 const std::function<bool(int)>& alive) {
    if (!lockText) return false;
    std::vector<std::string> pieces;
    std::string current;
    for (char ch : *lockText) {
        if (ch == ' ' || ch == '\n') {
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    if (pieces.size() < 2 || pieces[0] != run) return false;
    const std::string& token = pieces[1];
    int32_t pid = 0;
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, pid);
    if (ec != std::errc() || ptr != end || pid <= 1) return false;
    return alive(pid);
}

bool pidAlive(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace orv::CaptureGate
