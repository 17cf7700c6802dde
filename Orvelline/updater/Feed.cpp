#include "Orvelline/updater/Feed.hpp"

#include <cctype>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <regex>

#include <nlohmann/json.hpp>

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::QVUpdate {

namespace {

std::mutex bundleMu;
std::optional<std::string> runningBundleOverride;
std::optional<std::string> targetPath;
std::optional<CopyVersion> loadedVersion; // the running copy, as this process loaded it
std::string loadedRawBuild;
testing::Sender sender;

platform::SerialQueue& fetchTimers() {
    static auto* q = new platform::SerialQueue("qv.update.fetchwait", platform::QoS::Utility);
    return *q;
}

bool plainVersion(const std::string& v) {
    if (v.empty() || v.size() > 64 || v.find("..") != std::string::npos) return false;
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '+' && c != '-') return false;
    return true;
}

bool httpsAddress(const std::string& text) {
    if (text.rfind("https://", 0) != 0) return false;
    auto url = platform::net::Url::parse(text);
    return url && url->scheme == "https" && !url->host.empty();
}

// "2026-12-01T10:00:00Z", "…+01:00": full date, T, time to the second, a zone.
std::optional<double> parseInternetDate(const std::string& text) {
    static const std::regex form(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-]\d{2}:\d{2})$)");
    // The matcher recurses once per character of the fraction: a feed's
    // 100 KB date overflowed the stack. No real date is half this long.
    if (text.size() > 64) return std::nullopt;
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    if (t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    const int mday = t.tm_mday;
    double when = double(::timegm(&t));
    if (t.tm_mday != mday) return std::nullopt; // the 31st of a shorter month
    const std::string zone = m[8];
    if (zone != "Z") {
        const int hours = std::stoi(zone.substr(1, 2)), minutes = std::stoi(zone.substr(4, 2));
        if (hours > 23 || minutes > 59) return std::nullopt;
        const double offset = hours * 3600.0 + minutes * 60.0;
        when += zone[0] == '+' ? -offset : offset;
    }
    return when;
}

CopyVersion versionOf(const platform::ValueDict& info, bool traceBadBuild) {
    CopyVersion v;
    v.version = detail::infoString(info, "CFBundleShortVersionString").value_or("0");
    const std::string raw = detail::infoString(info, "CFBundleVersion").value_or("");
    if (auto b = parseDecimal(raw)) v.build = *b;
    else if (traceBadBuild) trace("warning: CFBundleVersion is '" + raw + "' (not an integer); comparing as build 0");
    return v;
}

struct FetchBox {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::string> data;
    bool answered = false;
    bool expired = false;
    bool closed = false;
};

std::vector<int64_t> versionNumbers(const std::string& text) {
    std::vector<int64_t> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = text.find('.', start);
        const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) out.push_back(parseDecimal(piece).value_or(0));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return out;
}

} // namespace

std::optional<int64_t> parseDecimal(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size() || text.size() - i > 18) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

std::optional<std::string> runningBundlePath() {
    {
        std::lock_guard lock(bundleMu);
        if (runningBundleOverride) return runningBundleOverride;
    }
    return platform::host::bundlePath();
}

std::optional<std::string> targetBundlePath() {
    std::lock_guard lock(bundleMu);
    return targetPath;
}

void setTargetBundlePath(std::optional<std::string> path) {
    std::lock_guard lock(bundleMu);
    targetPath = std::move(path);
}

std::optional<Appcast> decodeAppcast(std::string_view body) {
    using json = nlohmann::json;
    const json j = json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    Appcast a;
    const auto str = [&](const char* key) -> std::optional<std::string> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto version = str("version");
    if (!version) return std::nullopt;
    if (!plainVersion(*version)) {
        trace("feed refused: its version is not 1 to 64 letters, digits, '.', '+' or '-'");
        return std::nullopt;
    }
    a.version = *version;
    auto url = str("url");
    if (!url || !httpsAddress(*url)) return std::nullopt;
    a.url = *url;
    auto sha = str("sha256");
    if (!sha) return std::nullopt;
    *sha = platform::intl::asciiLower(*sha);
    if (sha->size() != 64) return std::nullopt;
    a.sha256 = *sha;
    if (auto it = j.find("build"); it != j.end()) {
        if (it->is_number_integer() && !it->is_number_unsigned()) a.build = it->get<int64_t>();
        else if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
            a.build = int64_t(it->get<uint64_t>());
        else if (it->is_string()) a.build = parseDecimal(it->get<std::string>()).value_or(0);
    }
    if (auto notes = str("notes"); notes && !notes->empty()) a.notes = notes;
    if (auto notesURL = str("notes_url"); notesURL && httpsAddress(*notesURL)) a.notesURL = notesURL;
    a.minMacOS = str("min_macos");
    if (auto it = j.find("critical"); it != j.end())
        a.critical = (it->is_boolean() && it->get<bool>()) || (it->is_number_integer() && it->get<int64_t>() == 1);
    if (auto pub = str("pubdate")) a.published = parseInternetDate(*pub);
    return a;
}

std::optional<Appcast> fetchAppcast() {
    const std::string address = feedBase() + "/" + appKey + "/appcast.json";
    if (!platform::net::Url::parse(address)) return std::nullopt;
    platform::net::HttpRequest request;
    request.url = address;
    request.timeout = 20;
    auto body = syncFetch(request);
    if (!body) return std::nullopt;
    return decodeAppcast(*body);
}

std::optional<std::string> syncFetch(const platform::net::HttpRequest& request) {
    auto box = std::make_shared<FetchBox>();
    const double wait = std::max(request.timeout, 1.0) + 2;
    // The give-up timer is set before the request leaves, on the process clock.
    const platform::TimerId giveUp = fetchTimers().asyncAfter(wait, [box] {
        std::lock_guard l(box->lock);
        box->expired = true;
        box->changed.notify_all();
    });
    testing::Sender send;
    {
        std::lock_guard lock(bundleMu);
        send = sender;
    }
    auto done = [box](platform::net::HttpResult result) {
        std::lock_guard l(box->lock);
        if (!box->closed && result.response && result.response->status == 200) box->data = std::move(result.response->body);
        box->answered = true;
        box->changed.notify_all();
    };
    if (send) send(request, done);
    else platform::net::HttpClient::send(request, done);

    bool answered;
    std::optional<std::string> data;
    {
        std::unique_lock l(box->lock);
        box->changed.wait(l, [&] { return box->answered || box->expired; });
        box->closed = true;
        answered = box->answered;
        data = std::move(box->data);
    }
    if (answered) {
        platform::MainLoop::cancel(giveUp);
        return data;
    }
    const auto url = platform::net::Url::parse(request.url);
    const std::string name = url ? platform::fs::baseName(url->path) : std::string();
    trace("gave up on " + (name.empty() ? std::string("a request") : name) + " after " + std::to_string(long(wait)) +
          " s; the request was cancelled");
    return std::nullopt;
}

CopyVersion currentVersion() {
    if (auto target = targetBundlePath()) {
        auto info = detail::readInfo(*target);
        if (!info) {
            platform::host::systemLog("[QVUpdate] target bundle unreadable at " + *target);
            return {"0", 0};
        }
        return versionOf(*info, true);
    }
    std::optional<std::string> badBuild;
    CopyVersion v;
    {
        std::lock_guard lock(bundleMu);
        if (!loadedVersion) {
            // Read once: a swap on disk must not change what this process runs.
            std::optional<std::string> bundle =
                runningBundleOverride ? runningBundleOverride : platform::host::bundlePath();
            std::optional<platform::ValueDict> info;
            if (bundle) info = detail::readInfo(*bundle);
            loadedVersion = info ? versionOf(*info, false) : CopyVersion{"0", 0};
            loadedRawBuild = info ? detail::infoString(*info, "CFBundleVersion").value_or("") : "";
        }
        v = *loadedVersion;
        if (!parseDecimal(loadedRawBuild)) badBuild = loadedRawBuild;
    }
    if (badBuild) trace("warning: CFBundleVersion is '" + *badBuild + "' (not an integer); comparing as build 0");
    return v;
}

std::string currentVersionString() {
    const CopyVersion v = currentVersion();
    return "v" + v.version + " (" + std::to_string(v.build) + ")";
}

std::optional<CopyVersion> diskVersion() {
    std::optional<std::string> copy = targetBundlePath();
    if (!copy) copy = runningBundlePath();
    if (!copy) return std::nullopt;
    auto info = detail::readInfo(*copy);
    if (!info || !detail::infoString(*info, "CFBundleShortVersionString")) return std::nullopt;
    return versionOf(*info, false);
}

Ordering compareVersions(const std::string& a, const std::string& b) {
    const auto x = versionNumbers(a), y = versionNumbers(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const int64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? Ordering::Ascending : Ordering::Descending;
    }
    return Ordering::Same;
}

bool isNewer(const Appcast& entry, const CopyVersion& copy) {
    const Ordering o = compareVersions(entry.version, copy.version);
    return o == Ordering::Descending || (o == Ordering::Same && entry.build > copy.build);
}

bool osAtLeast(const std::string& version) {
    auto wanted = versionNumbers(version);
    auto running = versionNumbers(platform::ws::WindowServer::shared().osVersion());
    wanted.resize(3, 0);
    running.resize(3, 0);
    for (size_t i = 0; i < 3; ++i)
        if (running[i] != wanted[i]) return running[i] > wanted[i];
    return true;
}

std::string appDisplayName() {
    std::optional<std::string> copy = targetBundlePath();
    if (!copy) copy = runningBundlePath();
    std::string name;
    if (copy) {
        if (auto info = detail::readInfo(*copy)) name = detail::infoString(*info, "CFBundleName").value_or("");
        if (name.empty()) {
            name = platform::fs::baseName(*copy);
            if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
        }
    }
    return name.empty() ? "the app" : name;
}

namespace testing {

void setRunningBundle(std::optional<std::string> bundle) {
    std::lock_guard lock(bundleMu);
    runningBundleOverride = std::move(bundle);
    loadedVersion.reset();
}

void setSender(Sender s) {
    std::lock_guard lock(bundleMu);
    sender = std::move(s);
}

} // namespace testing

} // namespace orv::QVUpdate
