#include "Orvelline/power/DrainMonitor.hpp"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/host/Processes.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {
namespace {

// The port file and the report come from whatever listens on that port:
// small caps on both, and only the loopback address.
constexpr size_t kPortFileCap = 4096;
constexpr size_t kReportCap = size_t(64) << 10;

// A small regular file read without following a link; none when it cannot be
// read or is larger than the cap.
std::optional<std::string> readSmallFile(const std::string& path, size_t cap) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= cap;
    if (ok) {
        text.resize(cap + 1);
        const ssize_t n = ::read(fd, text.data(), text.size());
        ok = n >= 0 && size_t(n) <= cap;
        if (ok) text.resize(size_t(n));
    }
    ::close(fd);
    return ok ? std::optional(text) : std::nullopt;
}

// The second whitespace-separated field of the port file, a port 1 to 65535.
std::optional<int> quenlowPort() {
    const auto text = readSmallFile(platform::fs::home() + "/.plorvex/engine.pid", kPortFileCap);
    if (!text) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t a = rest.find_first_not_of(" \t\r\n");
        if (a == std::string_view::npos) break;
        rest.remove_prefix(a);
        const size_t b = rest.find_first_of(" \t\r\n");
        fields.push_back(rest.substr(0, b));
        rest = b == std::string_view::npos ? std::string_view() : rest.substr(b);
    }
    if (fields.size() < 2) return std::nullopt;
    int port = 0;
    auto r = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), port);
    if (r.ec != std::errc() || r.ptr != fields[1].data() + fields[1].size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<std::vector<DrainExplain::PsRow>> readPs() {
    const auto& sampler = DrainMonitor::samplerForTests();
    return sampler ? sampler() : DrainMonitor::sampleProcesses();
}

bool onBattery() {
    const auto s = platform::power::sources();
    return s && s->providing == std::string(platform::power::kBatteryPower);
}

} // namespace

std::atomic<bool> DrainMonitor::quenlowAnswered{false};

// The kernel's task records, as a Mac reads them without starting `ps`.
std::optional<std::vector<DrainExplain::PsRow>> DrainMonitor::sampleProcesses() {
    const auto times = platform::host::processTimes();
    if (!times) return std::nullopt;
    std::vector<DrainExplain::PsRow> rows;
    rows.reserve(times->size());
    for (const auto& p : *times)
        rows.push_back(DrainExplain::psRow(p.pid, p.cpuSeconds, platform::intl::repairUtf8(p.command)));
    return rows;
}

std::function<std::optional<std::vector<DrainExplain::PsRow>>()>& DrainMonitor::samplerForTests() {
    static std::function<std::optional<std::vector<DrainExplain::PsRow>>()> sampler;
    return sampler;
}

DrainMonitor& DrainMonitor::shared() {
    static DrainMonitor monitor;
    return monitor;
}

namespace {
// The monitor's fields live on the main thread: a call from elsewhere is
// carried there.
bool carriedToMain(platform::Block block) {
    if (platform::MainLoop::isMainThread()) return false;
    platform::MainLoop::post(std::move(block));
    return true;
}
} // namespace

void DrainMonitor::start() {
    if (carriedToMain([] { DrainMonitor::shared().start(); })) return;
    if (timer_) return;
    timer_ = platform::MainLoop::repeating(60, [] { DrainMonitor::shared().tick(); }, platform::TimerModes::Common, 20);
    tick();
}

void DrainMonitor::stop() {
    if (carriedToMain([] { DrainMonitor::shared().stop(); })) return;
    if (timer_) platform::MainLoop::cancel(*timer_);
    timer_.reset();
    reset();
}

void DrainMonitor::reset() {
    latest = DrainReading{};
    lastPs_.reset();
    lastPsAt_.reset();
    ++generation_;
}

void DrainMonitor::resetForTests() {
    if (timer_) platform::MainLoop::cancel(*timer_);
    timer_.reset();
    reset();
    busy_ = false;
}

void DrainMonitor::tick(bool fromClick) {
    if (carriedToMain([fromClick] { DrainMonitor::shared().tick(fromClick); })) return;
    if (!onBattery()) {
        reset();
        return;
    }
    if (busy_) return;
    busy_ = true;
    const auto before = lastPs_;
    const auto beforeAt = lastPsAt_;
    const int64_t generation = generation_;
    const double now = platform::Clock::wall();
    const bool recent = beforeAt && now - *beforeAt < 50;
    platform::dispatchGlobal(platform::QoS::Utility, [=] {
        auto quenlow = readQuenlow();
        std::optional<std::vector<DrainExplain::PsRow>> sample;
        if (!quenlow && !recent) sample = readPs();
        auto holds = DrainExplain::holds();
        // A sample of the kernel's records takes no time of its own: it
        // counts from the tick that asked for it.
        const double at = now;
        platform::MainLoop::post([=] {
            DrainMonitor::shared().landed(generation, recent, quenlow, sample, before, beforeAt, holds, at);
        });
    });
}

void DrainMonitor::landed(int64_t generation, bool recent, std::optional<DrainReading> quenlow,
                          std::optional<std::vector<DrainExplain::PsRow>> sample,
                          std::optional<std::vector<DrainExplain::PsRow>> before, std::optional<double> beforeAt,
                          DrainExplain::Holds holds, double at) {
    busy_ = false;
    if (generation != generation_) return;
    DrainReading next;
    if (quenlow) {
        next.rows = quenlow->rows;
        next.windowText = quenlow->windowText;
        lastPs_.reset();
        lastPsAt_.reset();
    } else if (recent) {
        next.rows = latest.rows;
        next.windowText = latest.windowText;
    } else if (sample) {
        if (before && beforeAt) {
            next.rows = DrainExplain::shares(*before, *sample);
            next.windowText = windowText(at - *beforeAt);
        }
        lastPs_ = std::move(sample);
        lastPsAt_ = at;
    }
    next.screenHeldBy = std::move(holds.screen);
    next.microphone = std::move(holds.microphone);
    latest = std::move(next);
}

std::string DrainMonitor::windowText(double seconds) {
    const double minutes = std::round(seconds / 60);
    if (!(minutes >= 2)) return "Last minute";
    return "Last " + std::to_string(int64_t(minutes)) + " minutes";
}

std::optional<DrainReading> DrainMonitor::readQuenlow() {
    const auto port = quenlowPort();
    if (!port) return std::nullopt;
    platform::net::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(*port) + "/api/drain";
    request.timeout = 3;
    request.maxBodyBytes = kReportCap;
    const platform::net::HttpResult result = platform::net::HttpClient::perform(request);
    if (!result.response || result.response->status != 200) return std::nullopt;
    quenlowAnswered = true;
    return DrainExplain::parseQuenlow(result.response->body);
}

namespace DrainVerb {

int run() {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::optional<DrainReading> reading;
    platform::dispatchGlobal(platform::QoS::Utility, [&] {
        auto r = DrainMonitor::readQuenlow();
        std::lock_guard hold(m);
        reading = std::move(r);
        finished = true;
        cv.notify_one();
    });
    {
        std::unique_lock hold(m);
        cv.wait(hold, [&] { return finished; });
    }
    const DrainExplain::Holds holds = DrainExplain::holds();
    if (reading) std::printf("source: Quenlow, %s\n", reading->windowText.c_str());
    else if (DrainMonitor::quenlowAnswered) std::printf("source: Quenlow answered, no reading yet (it reads on battery)\n");
    else std::printf("source: Quenlow not reachable, the panel uses ps\n");
    if (reading) {
        if (auto h = reading->headline()) std::printf("headline: %s\n", h->c_str());
        for (const DrainRow& row : reading->rows) std::printf("row: %s %d%%\n", row.name.c_str(), row.share);
    }
    std::string screen;
    for (const std::string& s : holds.screen) screen += (screen.empty() ? "" : ", ") + s;
    std::printf("screen held on by: %s\n", screen.empty() ? "nothing" : screen.c_str());
    for (const DrainHold& h : holds.microphone)
        std::printf("microphone: %s, %s\n", h.name.c_str(), MacBattery::durationText(h.minutes).c_str());
    if (holds.microphone.empty()) std::printf("microphone: closed\n");
    std::fflush(stdout);
    return 0;
}

} // namespace DrainVerb

} // namespace orv
