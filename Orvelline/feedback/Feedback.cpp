#include "Orvelline/feedback/Feedback.hpp"

#include <algorithm>
#include <mutex>

#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/net/Url.hpp"

#ifndef ORV_FEEDBACK_INGEST_KEY
#define ORV_FEEDBACK_INGEST_KEY ""
#endif

namespace orv::Feedback {
namespace {

using InfoReader = std::function<std::optional<std::string>(const std::string&)>;

constexpr const char* kServiceInfoKey = "ZentrovaFeedbackService";

// The identity as set so far; the lazy values stay absent until first wanted.
struct Stored {
    std::string appKey, ingestKey;
    std::optional<std::string> productName, version, build;
};

struct Hooks {
    LogHandler log;
    OffersPaused offersPaused;
    DiagnosticsUploader uploader;
    DiagnosticsAttachment attachment;
    BundleExtras extras;
    AccountToken token;
    AccountTokenRefused tokenRefused;
    std::optional<std::string> composerDiagCode;
    std::optional<bool> suppressPrompts;
};

struct State {
    std::mutex lock;
    Stored stored;
    std::shared_ptr<const Identity> current; // rebuilt on every change
    InfoReader infoReader;
    Hooks hooks;
    Session session;
    std::optional<platform::Color> accent;
    bool attachedByDefault = true;
    bool offeredWhenOff = false;
    bool endpointsRead = false;
    std::optional<std::string> base; // "https://host", no trailing "/"
};

State& state() {
    static State* s = new State; // read by background sends until the process ends
    return *s;
}

std::optional<std::string> readInfo(State& s, const std::string& key) {
    return s.infoReader ? s.infoReader(key) : platform::host::infoString(key);
}

// Under the lock: the record with every lazy value filled in.
std::shared_ptr<const Identity> currentLocked(State& s) {
    if (s.current) return s.current;
    if (!s.stored.productName) {
        if (auto display = readInfo(s, "CFBundleDisplayName")) s.stored.productName = *display;
        else if (auto name = readInfo(s, "CFBundleName")) s.stored.productName = *name;
        else s.stored.productName = "this app";
    }
    if (!s.stored.version) s.stored.version = readInfo(s, "CFBundleShortVersionString").value_or("");
    if (!s.stored.build) s.stored.build = readInfo(s, "CFBundleVersion").value_or("");
    s.current = std::make_shared<const Identity>(
        Identity{s.stored.appKey, s.stored.ingestKey, *s.stored.productName, *s.stored.version, *s.stored.build});
    return s.current;
}

template <class F>
void change(F&& edit) {
    State& s = state();
    std::lock_guard g(s.lock);
    edit(s.stored);
    s.current.reset();
}

// A plain "https://host" (a "/" after it allowed): nothing else may choose
// where people's words and pictures go.
std::optional<std::string> serviceBase(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    auto url = platform::net::Url::parse(*address);
    if (!url || url->scheme != "https" || !url->hasAuthority || url->hasUserInfo || url->host.empty() ||
        !url->port.empty() || !(url->path.empty() || url->path == "/") || !url->query.empty() ||
        !url->fragment.empty() || url->absoluteString.find_first_of("?#") != std::string::npos)
        return std::nullopt;
    return "https://" + url->lowerHost();
}

std::optional<std::string> endpointFor(const char* path) {
    State& s = state();
    std::lock_guard g(s.lock);
    if (!s.endpointsRead) {
        s.base = serviceBase(platform::host::infoString(kServiceInfoKey));
        s.endpointsRead = true;
    }
    if (!s.base) return std::nullopt;
    return *s.base + path;
}

template <class T>
T hook(T Hooks::*member) {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.hooks.*member;
}

template <class T>
void setHook(T Hooks::*member, T value) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.hooks.*member = std::move(value);
}

} // namespace

std::shared_ptr<const Identity> identity() {
    State& s = state();
    std::lock_guard g(s.lock);
    return currentLocked(s);
}

std::string appKey() { return identity()->appKey; }
void setAppKey(std::string key) { change([&](Stored& s) { s.appKey = std::move(key); }); }
std::string ingestKey() { return identity()->ingestKey; }
void setIngestKey(std::string key) { change([&](Stored& s) { s.ingestKey = std::move(key); }); }
std::string productName() { return identity()->productName; }
void setProductName(std::string name) { change([&](Stored& s) { s.productName = std::move(name); }); }
std::string version() { return identity()->version; }
void setVersion(std::string version) { change([&](Stored& s) { s.version = std::move(version); }); }
std::string build() { return identity()->build; }
void setBuild(std::string build) { change([&](Stored& s) { s.build = std::move(build); }); }

bool isIngestKey(const std::string& key) {
    return key.size() == 40 &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ingestKeyFromDefaults() {
    auto& defaults = platform::Defaults::standard();
    const std::string builtIn = ORV_FEEDBACK_INGEST_KEY;
    defaults.registerReplace(kIngestKeyDefault, platform::Value(builtIn));
    const auto stored = defaults.getString(kIngestKeyDefault);
    return stored && isIngestKey(*stored) ? *stored : builtIn;
}

Session session() {
    State& s = state();
    std::lock_guard g(s.lock);
    if (s.session) return s.session;
    return [](platform::net::HttpRequest request, std::function<void(platform::net::HttpResult)> done) {
        platform::net::HttpClient::send(std::move(request), std::move(done));
    };
}

void setSession(Session session) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.session = std::move(session);
}

platform::Color accentColor() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.accent.value_or(platform::Color::srgb(0.784, 0.659, 0.447, 1));
}

void setAccentColor(platform::Color color) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.accent = std::move(color);
}

platform::Color accentInk(const platform::Color& accent) {
    const auto c = accent.srgbComponents();
    if (c && 0.2126 * c->r + 0.7152 * c->g + 0.0722 * c->b > 0.55) return platform::Color::srgb(0.1, 0.1, 0.12, 1);
    return platform::Color::srgb(1, 1, 1, 1);
}

bool snapshotAttachedByDefault() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.attachedByDefault;
}

void setSnapshotAttachedByDefault(bool on) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.attachedByDefault = on;
}

bool snapshotOfferedWhenOff() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.offeredWhenOff;
}

void setSnapshotOfferedWhenOff(bool on) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.offeredWhenOff = on;
}

bool capturesSnapshot() {
    State& s = state();
    std::lock_guard g(s.lock);
    return s.attachedByDefault || s.offeredWhenOff;
}

LogHandler logHandler() { return hook(&Hooks::log); }
void setLogHandler(LogHandler h) { setHook(&Hooks::log, std::move(h)); }
OffersPaused screenshotOffersPaused() { return hook(&Hooks::offersPaused); }
void setScreenshotOffersPaused(OffersPaused h) { setHook(&Hooks::offersPaused, std::move(h)); }
DiagnosticsUploader diagnosticsUploader() { return hook(&Hooks::uploader); }
void setDiagnosticsUploader(DiagnosticsUploader h) { setHook(&Hooks::uploader, std::move(h)); }
DiagnosticsAttachment diagnosticsAttachment() { return hook(&Hooks::attachment); }
void setDiagnosticsAttachment(DiagnosticsAttachment h) { setHook(&Hooks::attachment, std::move(h)); }
BundleExtras bundleExtras() { return hook(&Hooks::extras); }
void setBundleExtras(BundleExtras h) { setHook(&Hooks::extras, std::move(h)); }
AccountToken accountToken() { return hook(&Hooks::token); }
void setAccountToken(AccountToken h) { setHook(&Hooks::token, std::move(h)); }
AccountTokenRefused accountTokenRefused() { return hook(&Hooks::tokenRefused); }
void setAccountTokenRefused(AccountTokenRefused h) { setHook(&Hooks::tokenRefused, std::move(h)); }
std::optional<std::string> composerDiagCode() { return hook(&Hooks::composerDiagCode); }
void setComposerDiagCode(std::optional<std::string> code) { setHook(&Hooks::composerDiagCode, std::move(code)); }
std::optional<bool> suppressPrompts() { return hook(&Hooks::suppressPrompts); }
void setSuppressPrompts(std::optional<bool> value) { setHook(&Hooks::suppressPrompts, value); }

void log(const std::string& line) {
    if (auto handler = logHandler()) handler(line);
}

std::optional<std::string> endpoint() { return endpointFor("/report"); }
std::optional<std::string> screenshotEndpoint() { return endpointFor("/screenshot"); }
std::optional<std::string> rewardsEndpoint() { return endpointFor("/rewards"); }
std::optional<std::string> diagnosticsEndpoint() { return endpointFor("/diagnostics"); }

namespace testing {

void setServiceAddress(std::optional<std::string> address) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.base = serviceBase(address);
    s.endpointsRead = true;
}

void setInfoReader(std::function<std::optional<std::string>(const std::string&)> reader) {
    State& s = state();
    std::lock_guard g(s.lock);
    s.infoReader = std::move(reader);
    s.stored.productName.reset();
    s.stored.version.reset();
    s.stored.build.reset();
    s.current.reset();
}

void reset() {
    State& s = state();
    std::lock_guard g(s.lock);
    s.stored = {};
    s.current.reset();
    s.infoReader = {};
    s.hooks = {};
    s.session = {};
    s.accent.reset();
    s.attachedByDefault = true;
    s.offeredWhenOff = false;
    s.endpointsRead = false;
    s.base.reset();
}

} // namespace testing

} // namespace orv::Feedback
