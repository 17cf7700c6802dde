#include "Orvelline/feedback/FeedbackScreenshotWatcher.hpp"

#include <algorithm>
#include <filesystem>

#include "Orvelline/feedback/Feedback.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

namespace {

constexpr const char* kCaptureDomain = "com.apple.screencapture";

std::string expandTilde(const std::string& path) {
    if (path == "~") return platform::fs::home();
    if (path.rfind("~/", 0) == 0) return platform::fs::home() + path.substr(1);
    return path;
}

// The path as the system standardizes it: "~" expanded, "." and ".."
// resolved, no doubled or trailing slash.
std::string standardized(const std::string& path) {
    std::string p = std::filesystem::path(expandTilde(path)).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::optional<std::string> textPreference(const std::string& key) {
    auto v = platform::Preferences::copyValue(key, kCaptureDomain);
    if (!v) return std::nullopt;
    return v->asString();
}

} // namespace

FeedbackScreenshotWatcher::System FeedbackScreenshotWatcher::liveSystem() {
    System s;
    s.runningBundleIDs = [] {
        std::vector<std::string> ids;
        for (const auto& app : platform::ws::WindowServer::shared().runningApps())
            if (app.bundleId) ids.push_back(*app.bundleId);
        return ids;
    };
    s.frontmostPID = []() -> std::optional<int> {
        auto front = platform::ws::WindowServer::shared().frontmostApp();
        if (!front) return std::nullopt;
        return front->pid;
    };
    s.appIsActive = [] { return platform::ui::Application::shared().isActive(); };
    s.screenshotFolder = [] { return FeedbackScreenshotWatcher::screenshotFolder(); };
    return s;
}

std::shared_ptr<FeedbackScreenshotWatcher> FeedbackScreenshotWatcher::make(System system) {
    return std::shared_ptr<FeedbackScreenshotWatcher>(new FeedbackScreenshotWatcher(std::move(system)));
}

FeedbackScreenshotWatcher::~FeedbackScreenshotWatcher() {
    for (const auto& token : tokens_) platform::NotificationCenter::workspace().removeObserver(token);
}

bool FeedbackScreenshotWatcher::ownerIsActive() const {
    if (!ownerPID) return system_.appIsActive && system_.appIsActive();
    auto front = system_.frontmostPID ? system_.frontmostPID() : std::nullopt;
    return front && *front == *ownerPID;
}

bool FeedbackScreenshotWatcher::helperIsRunning() {
    for (const auto& app : platform::ws::WindowServer::shared().runningApps())
        if (app.bundleId && *app.bundleId == helperBundleID) return true;
    return false;
}

bool FeedbackScreenshotWatcher::helperRunningNow() const {
    if (!system_.runningBundleIDs) return false;
    const auto ids = system_.runningBundleIDs();
    return std::find(ids.begin(), ids.end(), helperBundleID) != ids.end();
}

bool FeedbackScreenshotWatcher::isStillCapture(const std::optional<std::vector<std::string>>& contentTypes) {
    if (!contentTypes) return true;
    for (const auto& t : *contentTypes)
        if (t == "public.movie" || t == "public.audiovisual-content") return false;
    return true;
}

std::string FeedbackScreenshotWatcher::screenshotFolder() {
    (void)platform::Preferences::synchronize(kCaptureDomain);
    auto chosen = textPreference("location-screenshot");
    if (!chosen) chosen = textPreference("location");
    if (!chosen) return standardized(platform::fs::home() + "/Desktop");
    return standardized(*chosen);
}

bool FeedbackScreenshotWatcher::isFreshScreenshot(const std::optional<std::string>& path,
                                                  const std::optional<double>& created, const std::string& folder,
                                                  double now) {
    if (!path || !created) return false;
    const auto slash = path->rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : path->substr(0, slash);
    if (standardized(parent.empty() ? "/" : parent) != folder) return false;
    const double age = now - *created;
    return age >= -2 && age <= freshFileSeconds;
}

void FeedbackScreenshotWatcher::start() {
    platform::assertMain("FeedbackScreenshotWatcher::start");
    if (started_) return;
    started_ = true;
    platform::ws::WindowServer::shared().startNotices();
    std::weak_ptr<FeedbackScreenshotWatcher> weak = weak_from_this();
    auto& workspace = platform::NotificationCenter::workspace();
    // Only a host serving an owner hears of the owner leaving the front.
    if (ownerPID) {
        tokens_.push_back(workspace.addObserver(
            platform::notices::didActivateApplication, platform::Delivery::MainQueue,
            [weak](const platform::Notification&) {
                auto self = weak.lock();
                if (self && !self->ownerIsActive() && self->onOwnerResigned) self->onOwnerResigned();
            }));
    }
    helperRunning_ = helperRunningNow();
    tokens_.push_back(workspace.addObserver(platform::notices::runningApplicationsDidChange,
                                            platform::Delivery::PostingThread,
                                            [weak](const platform::Notification&) {
                                                platform::MainLoop::post([weak] {
                                                    if (auto self = weak.lock()) self->helperMaybeChanged();
                                                });
                                            }));
    startSpotlight();
}

void FeedbackScreenshotWatcher::helperMaybeChanged() {
    const bool running = helperRunningNow();
    if (running == helperRunning_) return;
    helperRunning_ = running;
    if (!running) helperGoneAt_ = platform::Clock::wall();
    else activeWhenHelperAppeared_ = ownerIsActive();
}

void FeedbackScreenshotWatcher::startSpotlight() {
    std::weak_ptr<FeedbackScreenshotWatcher> weak = weak_from_this();
    query_ = std::make_unique<platform::metadata::ScreenCaptureQuery>(
        platform::Clock::wall(), batchingSeconds, [weak](const std::vector<platform::metadata::Item>& added) {
            if (auto self = weak.lock()) self->handleAdded(added);
        });
}

void FeedbackScreenshotWatcher::handleAdded(const std::vector<platform::metadata::Item>& added) {
    std::vector<const platform::metadata::Item*> stills;
    for (const auto& item : added)
        if (isStillCapture(item.contentTypes)) stills.push_back(&item);
    if (!capturedWhileActive()) return;
    if (stills.empty()) return;
    const std::string folder = system_.screenshotFolder ? system_.screenshotFolder() : screenshotFolder();
    const double now = platform::Clock::wall();
    for (const auto* item : stills) {
        if (isFreshScreenshot(item->path, item->created, folder, now)) {
            fire("file");
            return;
        }
    }
}

bool FeedbackScreenshotWatcher::capturedWhileActive() const {
    if (helperRunning_) return activeWhenHelperAppeared_;
    if (platform::Clock::wall() - helperGoneAt_ < helperGraceSeconds) return activeWhenHelperAppeared_;
    return ownerIsActive();
}

void FeedbackScreenshotWatcher::fire(const std::string& via) {
    const double now = platform::Clock::wall();
    if (now - lastFired_ <= debounceSeconds) return;
    lastFired_ = now;
    if (auto paused = Feedback::screenshotOffersPaused()) {
        if (auto reason = paused()) {
            Feedback::log("screenshot detected (" + via + "), offer paused: " + *reason);
            return;
        }
    }
    Feedback::log("screenshot detected (" + via + ")");
    if (onScreenshot) onScreenshot();
}

} // namespace orv
