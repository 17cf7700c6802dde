#pragma once
// The account kit's own state and primitives, shared by its source files
// only.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Orvelline/account/ZentrovaPro.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::ZentrovaPro {

struct Kit {
    std::mutex configLock; // configuration, settings, memo, transport
    std::optional<std::string> product, urlScheme, hub;
    std::optional<std::string> groupSetting, prefixSetting;
    std::optional<std::optional<std::string>> groupMemo; // computed once (a nil result too)
    bool browserReturnWired = false;
    // The loopback switches share the lock with browserReturnWired.
    bool loopbackReturn = false;
    std::set<std::string> loopbackAllowedKeys;
    LoopbackPreflightHook loopbackPreflightHook;
    std::function<bool(const std::string&)> loopbackOpenHook;
    std::vector<std::function<bool()>> pendingQueries;
    testing::Transport transport;

    // Orders storing, signing out, starting attempts and renewal's
    // compare-and-write; never held across a request, a hook or a completion.
    std::mutex renewLock;
    ZentrovaAuthLedger ledger;
    std::map<std::string, std::vector<RenewCompletion>> renewWaiters;

    std::mutex deviceCodeLock;
    std::optional<std::string> deviceCodeAttempt;

    // Main thread only.
    std::optional<double> autoRenewAge = 604800;
    bool autoRenewInFlight = false;
    bool keyringLaunchChecked = false;
    bool keyringHandoffInFlight = false;
    platform::ObserverToken keyringForegroundObserver;
    platform::TimerId keyringHourlyTimer = 0;
};
Kit& kit();

void onMain(std::function<void()> work);
// Through the HTTP client, or a test's transport.
void send(platform::net::HttpRequest request, std::function<void(platform::net::HttpResult)> done);

std::optional<std::string> kcRead(const std::string& service, const std::string& account);
std::optional<std::string> kcLoad(const std::string& account);
void kcSave(const std::string& account, const std::string& value);
void postAccountDidChange();
std::string tokenPrefix();
// The Mac's computer name as sign-ins label the device ("Mac" without one).
std::string macDeviceLabel();
// Forgets the live passkey ceremony (tests).
void resetPasskey();
// Forgets the launch check's observer and timer (tests).
void resetKeyring();
// Forgets the browser attempt and the test's schemes and random source.
void resetBrowser();
// Switches the loopback flow off and forgets its allowances and hooks.
void resetLoopback();

} // namespace orv::ZentrovaPro
