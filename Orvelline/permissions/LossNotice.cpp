#include "Orvelline/permissions/LossNotice.hpp"

#include <algorithm>

#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/usernotify/UserNotifications.hpp"

namespace orv::QVLossNotice {

std::function<void(const IDs&)> onLossMarkChanged;
IDs lostIDs;
std::optional<bool> bundledAppForTests;

namespace {

namespace un = platform::usernotify;

std::string joined(const IDs& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

IDs minus(const IDs& a, const IDs& b) {
    IDs out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// The notification delegate: a click on a loss notice opens the wizard; a
// notice arriving while the app is in front still shows and stays listed.
class ClickHandler : public un::Delegate {
public:
    void didReceive(const un::Response& response, std::function<void()> done) override {
        (void)handle(response.identifier);
        done();
    }
    void willPresent(const un::Notice&, std::function<void(unsigned)> done) override {
        done(un::kPresentList | un::kPresentBanner);
    }
};

std::shared_ptr<ClickHandler> sharedHandler() {
    static auto handler = std::make_shared<ClickHandler>();
    return handler;
}

} // namespace

std::string surfacedKey() { return "QVPermissionWizard.lossSurfaced." + QVPermissionWizard::product.slug; }

IDs surfaced() {
    auto stored = QVPermissionWizard::qvStore().getStringArray(surfacedKey());
    return stored ? IDs(stored->begin(), stored->end()) : IDs{};
}

void setSurfaced(const IDs& ids) { QVPermissionWizard::qvStore().set(surfacedKey(), QVPermissionState::textArray(ids)); }

bool isBundledApp() {
    if (bundledAppForTests) return *bundledAppForTests;
    const auto bundle = platform::host::bundlePath();
    if (!bundle) return false;
    std::string path = *bundle;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const bool app = path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0;
    return app && !platform::host::bundleIdentifier().empty();
}

void surface(const std::vector<std::string>& ids) {
    const IDs fresh(ids.begin(), ids.end());
    if (fresh.empty()) return;
    lostIDs.insert(fresh.begin(), fresh.end());
    if (onLossMarkChanged) onLossMarkChanged(lostIDs);
    const IDs toPost = toNotify(fresh, surfaced());
    if (toPost.empty()) {
        QVPermissionWizard::emitDecision("wizard: loss of " + joined(fresh) + " already surfaced this episode; mark only");
        return;
    }
    // The episode is closed before the notice is tried: a refused notice
    // (notifications off, no bundle) is not asked again this episode.
    IDs episode = surfaced();
    episode.insert(toPost.begin(), toPost.end());
    setSurfaced(episode);
    std::string titles;
    for (const auto& title : QVPermissionWizard::permissionTitles(toPost)) titles += (titles.empty() ? "" : " and ") + title;
    QVPermissionWizard::emitDecision("wizard: surfacing loss of " + joined(toPost) + " (mark and notice)");
    post(QVPermissionWizard::product.name + " lost " + titles, "Click to turn it back on.", toPost);
}

void post(const std::string& title, const std::string& body, const IDs& ids) {
    if (!isBundledApp()) return;
    const un::NoticeInfo info{{userInfoKey, std::vector<std::string>(ids.begin(), ids.end())}};
    const auto center = un::Center::current();
    auto send = [center, title, body, info] { center.add(requestID, title, body, info, nullptr); };
    switch (center.status()) {
    case un::AuthorizationStatus::denied: return;
    case un::AuthorizationStatus::notDetermined:
        center.requestAuthorization(un::kOptionAlert | un::kOptionProvisional,
                                    [send](bool, std::optional<std::string>) { send(); });
        return;
    default: send();
    }
}

void clear(const std::vector<std::string>& heldIDs) {
    const IDs held(heldIDs.begin(), heldIDs.end());
    const IDs before = surfaced();
    const IDs remaining = afterRecovery(before, held);
    if (remaining != before) setSurfaced(remaining);
    const IDs stillLost = minus(lostIDs, held);
    if (stillLost == lostIDs) return;
    lostIDs = stillLost;
    if (onLossMarkChanged) onLossMarkChanged(lostIDs);
    if (lostIDs.empty() && isBundledApp()) un::Center::current().removeDelivered({requestID});
}

std::vector<std::string> quietLossIDs(const std::vector<std::string>& outstanding, const IDs& optional,
                                      const IDs& priorGranted, bool identityChanged) {
    std::vector<std::string> out;
    for (const auto& id : outstanding)
        if (priorGranted.count(id) || (identityChanged && !optional.count(id))) out.push_back(id);
    return out;
}

IDs toNotify(const IDs& lost, const IDs& surfaced) { return minus(lost, surfaced); }

IDs afterRecovery(const IDs& surfaced, const IDs& held) { return minus(surfaced, held); }

void installClickHandlerIfNone() {
    if (!isBundledApp()) return;
    if (un::Center::delegate()) return;
    un::Center::setDelegate(sharedHandler());
    // A notice that arrives while the app is in front asks the handler how to show.
    un::Center::setFrontmostQuestion([] { return platform::ui::Application::shared().isActive(); });
}

bool handle(const std::string& requestIdentifier) {
    if (requestIdentifier != requestID) return false;
    platform::MainLoop::post([] {
        if (QVPermissionWizard::windowHooks.present) QVPermissionWizard::windowHooks.present(true);
    });
    return true;
}

void selftest(const Check& check) {
    const std::string a = "accessibility", screen = "screen", mic = "microphone", cal = "calendar";
    using List = std::vector<std::string>;
    check("loss notice: a new loss is notified once (control)", toNotify({a}, {}) == IDs{a});
    check("loss notice: the same loss again in one episode is not notified twice (decoy)", toNotify({a}, {a}).empty());
    check("loss notice: a second permission lost later gets its own notice", toNotify({a, screen}, {a}) == IDs{screen});
    check("loss notice: recovery ends the episode, so a later loss notifies again", afterRecovery({a}, {a}).empty());
    check("loss notice: a permission still lost stays surfaced (decoy)", afterRecovery({a}, {screen}) == IDs{a});
    check("quiet loss: a permission held last run that reads off is a loss (control)",
          quietLossIDs({screen}, {}, {screen}, false) == List{screen});
    check("quiet loss: an optional permission never granted is setup, not a loss (decoy: Cindervale 222, Nov 23)",
          quietLossIDs({screen, mic, cal}, {mic, cal}, {screen}, false) == List{screen});
    check("quiet loss: a required permission never held is setup too, on the same identity (decoy)",
          quietLossIDs({a}, {}, {}, false).empty());
    check("quiet loss: another identity loses every required permission, never an optional one",
          quietLossIDs({screen, mic}, {mic}, {}, true) == List{screen});
}

void resetForTests() {
    onLossMarkChanged = nullptr;
    lostIDs.clear();
    bundledAppForTests.reset();
    un::Center::setDelegate(nullptr);
    un::Center::setFrontmostQuestion(nullptr);
}

} // namespace orv::QVLossNotice

namespace orv::QVPermissionWizard {

std::vector<std::string> permissionTitles(const std::set<std::string>& ids) {
    std::vector<std::string> out;
    for (const auto& p : permissions)
        if (ids.count(p.id)) out.push_back(p.title);
    return out;
}

} // namespace orv::QVPermissionWizard
