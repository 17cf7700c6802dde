#pragma once
// Decides that the person just saved a screenshot of the watched app (the
// owner: this app, or the process a host mode serves). Two signals: the
// system's capture helper appearing and quitting among the running apps
// (was the owner in front while the person captured?) and the file index's
// new screen captures (was a still picture saved into the screenshot
// folder?). It reads only the running apps' identifiers, the front app, the
// folder preference and each new item's path, date and types: it never
// opens a screenshot file. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/metadata/Metadata.hpp"
#include "platform/notify/NotificationCenter.hpp"

namespace orv {

class FeedbackScreenshotWatcher : public std::enable_shared_from_this<FeedbackScreenshotWatcher> {
public:
    static constexpr const char* helperBundleID = "com.apple.screencaptureui";
    static constexpr double freshFileSeconds = 15;
    static constexpr double debounceSeconds = 4;
    static constexpr double helperGraceSeconds = 3;
    static constexpr double batchingSeconds = 0.3;

    // What the watcher reads of the system; the real workspace unless a
    // test scripts its own.
    struct System {
        std::function<std::vector<std::string>()> runningBundleIDs;
        std::function<std::optional<int>()> frontmostPID;
        std::function<bool()> appIsActive; // this app is the active one
        std::function<std::string()> screenshotFolder;
    };
    static System liveSystem();

    static std::shared_ptr<FeedbackScreenshotWatcher> make(System system = liveSystem());
    // Its observers go with it; the query stops.
    ~FeedbackScreenshotWatcher();

    std::function<void()> onScreenshot;
    std::optional<int> ownerPID;
    std::function<void()> onOwnerResigned;

    // Starts both signals once; later calls do nothing.
    void start();
    bool isStarted() const { return started_; }
    bool ownerIsActive() const;

    static bool helperIsRunning();
    static bool isStillCapture(const std::optional<std::vector<std::string>>& contentTypes);
    // The person's screenshot folder, standardized: "location-screenshot",
    // then "location" of "com.apple.screencapture" (a leading "~" expanded),
    // else ~/Desktop.
    static std::string screenshotFolder();
    static bool isFreshScreenshot(const std::optional<std::string>& path, const std::optional<double>& created,
                                  const std::string& folder, double now);

    // What an update of the file query does with the items it added.
    void handleAdded(const std::vector<platform::metadata::Item>& added);

private:
    explicit FeedbackScreenshotWatcher(System system) : system_(std::move(system)) {}
    bool helperRunningNow() const;
    void helperMaybeChanged();
    void startSpotlight();
    bool capturedWhileActive() const;
    void fire(const std::string& via);

    System system_;
    bool started_ = false;
    std::unique_ptr<platform::metadata::ScreenCaptureQuery> query_;
    bool helperRunning_ = false;
    double helperGoneAt_ = -1e300; // the distant past
    bool activeWhenHelperAppeared_ = false;
    std::vector<platform::ObserverToken> tokens_;
    double lastFired_ = -1e300;
};

} // namespace orv
