#include "Orvelline/feedback/FeedbackHostMode.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackComposerWindow.hpp"
#include "Orvelline/feedback/FeedbackExternalHost.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "Orvelline/feedback/FeedbackScreenshotWatcher.hpp"
#include "Orvelline/feedback/FeedbackSnapshot.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::FeedbackExternalHost {

namespace {

using nlohmann::json;

// Configuration texts go into HTTP headers, preference keys and a folder
// name: each is held to a plain form, and a refusal names the member only.
constexpr size_t kMaxConfigText = 64;

struct HostState {
    std::string buffer;
    bool dropping = false; // inside a line over the limit, until its line feed
    int64_t nextID = 0;
    std::map<int64_t, std::function<void(std::optional<std::string>)>> waiting;
};

HostState& hostState() {
    static auto* s = new HostState;
    return *s;
}

std::mutex& outputLock() {
    static auto* m = new std::mutex;
    return *m;
}

bool writeStdout(const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

Output& outputHook() {
    static auto* o = new Output(writeStdout);
    return *o;
}

std::function<void()>& closedHook() {
    static auto* c = new std::function<void()>([] { ::_exit(0); });
    return *c;
}

void closed() {
    std::function<void()> hook;
    {
        std::lock_guard lk(outputLock());
        hook = closedHook();
    }
    if (hook) hook();
}

// One message, one whole line through the one writer.
void emit(const json& message) {
    std::string line;
    try {
        line = message.dump() + "\n";
    } catch (const json::exception&) {
        return; // cannot be written as JSON: not written at all
    }
    bool ok = false;
    {
        std::lock_guard lk(outputLock());
        ok = outputHook()(line);
    }
    if (!ok) closed();
}

bool isAppKey(const std::string& key) {
    if (key.empty()) return true; // uploads then end as not configured
    if (key.size() > kMaxConfigText) return false;
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerOrDigit(key[0])) return false;
    for (char c : key)
        if (!lowerOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// At most 64 characters, none of them a control character.
bool isPlainText(const std::string& text) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) ++characters;
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080 to U+009F are C1 controls (0xC2 0x80-0x9F in UTF-8).
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
    }
    return characters <= kMaxConfigText;
}

// The parent, or a child of the parent, of this user.
bool mayBeOwner(int64_t pid) {
    if (pid < 2 || pid > INT32_MAX) return false;
    const int32_t parent = int32_t(::getppid());
    if (pid != parent && platform::host::parentPidOf(int32_t(pid)) != parent) return false;
    struct stat st {};
    const std::string proc = "/proc/" + std::to_string(pid);
    return ::stat(proc.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

void configure(const json& config) {
    const auto text = [&](const char* member) -> const std::string* {
        auto it = config.find(member);
        return it != config.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    if (const auto* v = text("appKey")) {
        if (isAppKey(*v)) Feedback::setAppKey(*v);
        else Feedback::log("config: appKey ignored");
    }
    if (const auto* v = text("ingestKey")) {
        if (v->empty() || Feedback::isIngestKey(*v)) Feedback::setIngestKey(*v);
        else Feedback::log("config: ingestKey ignored");
    }
    const std::pair<const char*, void (*)(std::string)> texts[] = {
        {"productName", Feedback::setProductName}, {"version", Feedback::setVersion}, {"build", Feedback::setBuild}};
    for (const auto& [member, set] : texts) {
        const auto* v = text(member);
        if (!v || v->empty()) continue;
        if (isPlainText(*v)) set(*v);
        else Feedback::log(std::string("config: ") + member + " ignored");
    }
    if (auto it = config.find("ownerPID"); it != config.end() && it->is_number_integer()) {
        const bool isUnsigned = it->is_number_unsigned();
        const int64_t pid = isUnsigned ? int64_t(std::min<uint64_t>(it->get<uint64_t>(), uint64_t(INT64_MAX)))
                                       : it->get<int64_t>();
        if (mayBeOwner(pid)) setOwnerPID(int(pid));
        else Feedback::log("config: ownerPID " + it->dump() + " ignored");
    }
    Feedback::setSnapshotProvider([](std::function<void(std::optional<std::string>)> done) {
        platform::MainLoop::post([done = std::move(done)]() mutable { requestSnapshot(std::move(done)); });
    });
    auto& reporter = FeedbackReporter::shared();
    reporter.watcher().ownerPID = ownerPID();
    reporter.watcher().onOwnerResigned = [] { FeedbackReporter::shared().dismiss("owner went to the background"); };
    reporter.activate();
    emit({{"event", "ready"}});
}

void resolve(int64_t id, const json& message) {
    auto& s = hostState();
    auto it = s.waiting.find(id);
    if (it == s.waiting.end()) return; // never asked or expired
    auto done = std::move(it->second);
    s.waiting.erase(it);
    std::optional<std::string> bytes;
    if (auto snap = message.find("snapshot"); snap != message.end() && snap->is_string()) {
        bytes = decodeBase64(snap->get_ref<const std::string&>());
        if (bytes && bytes->size() > kMaxPictureBytes) bytes.reset();
    }
    done(std::move(bytes));
}

void readInput() {
    std::string chunk(64 * 1024, '\0');
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {platform::ending::stoppingFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR) continue;
        if (platform::ending::stopping()) return;
        const ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        std::string bytes = n > 0 ? chunk.substr(0, size_t(n)) : std::string();
        platform::MainLoop::post([bytes = std::move(bytes)] { receive(bytes); });
        if (n <= 0) return;
    }
}

} // namespace

void setOutput(Output output) {
    std::lock_guard lk(outputLock());
    outputHook() = output ? std::move(output) : Output(writeStdout);
}

void setOnClosed(std::function<void()> hook) {
    std::lock_guard lk(outputLock());
    closedHook() = std::move(hook);
}

void receive(const std::string& bytes) {
    platform::assertMain("FeedbackExternalHost::receive");
    if (bytes.empty()) {
        closed();
        return;
    }
    auto& s = hostState();
    size_t start = 0;
    for (;;) {
        const size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) break;
        const size_t length = lf - start;
        if (s.dropping || s.buffer.size() + length > kMaxLineBytes) {
            s.buffer.clear(); // the end of a line over the limit: dropped whole
        } else {
            std::string line = std::move(s.buffer);
            s.buffer.clear();
            line.append(bytes, start, length);
            handleLine(line);
        }
        s.dropping = false;
        start = lf + 1;
    }
    if (start < bytes.size() && !s.dropping) {
        if (s.buffer.size() + (bytes.size() - start) > kMaxLineBytes) {
            s.buffer.clear();
            s.dropping = true;
        } else {
            s.buffer.append(bytes, start, std::string::npos);
        }
    }
}

void handleLine(const std::string& line) {
    std::string unread;
    const json message = platform::jsonio::parseBounded(line, &unread);
    if (message.is_discarded() || !message.is_object()) return;
    if (auto it = message.find("config"); it != message.end() && it->is_object()) {
        configure(*it);
        return;
    }
    if (auto it = message.find("cmd"); it != message.end() && it->is_string() && *it == "compose") {
        compose();
        return;
    }
    if (auto it = message.find("id"); it != message.end() && it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return;
        resolve(it->get<int64_t>(), message);
    }
}

void requestSnapshot(std::function<void(std::optional<std::string>)> done) {
    platform::assertMain("FeedbackExternalHost::requestSnapshot");
    auto& s = hostState();
    const int64_t id = ++s.nextID;
    s.waiting[id] = std::move(done);
    emit({{"want", "snapshot"}, {"id", id}});
    platform::MainLoop::postAfter(kSnapshotWaitSeconds, [id] {
        auto& st = hostState();
        auto it = st.waiting.find(id);
        if (it == st.waiting.end()) return;
        auto late = std::move(it->second);
        st.waiting.erase(it);
        late(std::nullopt);
    });
}

void compose() {
    requestSnapshot([](std::optional<std::string> bytes) {
        FeedbackComposerWindow::present(FeedbackIntent::idea, std::move(bytes));
    });
}

bool applicationShouldHandleReopen(bool) {
    if (FeedbackComposerWindow::isOpen()) FeedbackComposerWindow::present(FeedbackIntent::idea, std::nullopt);
    else compose();
    return false;
}

std::optional<std::string> decodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + size_t(k)];
            if (c == '=' && last && k >= 2) {
                ++pad;
                v[k] = 0;
                continue;
            }
            if (pad > 0) return std::nullopt; // data after padding
            v[k] = value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        // The bits padding leaves out must be zero (one spelling per value).
        if (pad == 1 && (n & 0xFF) != 0) return std::nullopt;
        if (pad == 2 && (n & 0xFFFF) != 0) return std::nullopt;
        out.push_back(char(n >> 16));
        if (pad < 2) out.push_back(char(n >> 8 & 0xFF));
        if (pad < 1) out.push_back(char(n & 0xFF));
    }
    return out;
}

int run() {
    if (::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "Orvelline: --feedback-host talks over pipes to the program that started it "
                             "(one JSON object a line on standard input and output); it is not for a terminal.\n");
        return 2;
    }
    auto& app = platform::ui::Application::shared();
    app.setActivationPolicy(platform::ui::ActivationPolicy::Accessory);
    app.shouldHandleReopen = [](bool hasVisibleWindows) { return applicationShouldHandleReopen(hasVisibleWindows); };
    setOwnerPID(int(::getppid()));
    Feedback::setLogHandler([](const std::string& line) { emit({{"log", line}}); });
    // Its windows (the banner and the composer) show on the window server
    // as a process of their own, never as the running app.
    platform::ws::WindowServer::ProcessInfo info;
    info.pid = platform::host::pid();
    info.name = "Orvelline Feedback";
    info.executablePath = platform::host::executablePath();
    info.policy = platform::ws::Policy::Accessory;
    (void)platform::ws::WindowServer::shared().registerProcess(info);
    platform::ui::WindowServerWindows::install();
    setOnClosed([] {
        (void)platform::ws::WindowServer::shared().unregisterProcess(platform::host::pid());
        ::_exit(0);
    });
    if (!platform::ending::startThread("feedback host input", readInput)) ::_exit(0);
    platform::MainLoop::run();
    ::_exit(0);
}

namespace testing {
void reset() {
    auto& s = hostState();
    s.buffer.clear();
    s.dropping = false;
    s.nextID = 0;
    s.waiting.clear();
    setOutput({});
    setOnClosed([] { ::_exit(0); });
}
} // namespace testing

} // namespace orv::FeedbackExternalHost
