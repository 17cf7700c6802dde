#pragma once
// The loopback return: browser sign-ins that come back to a one-shot
// listener on 127.0.0.1, the preflight that judges whether the service takes
// such a callback, and their self checks.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/account/ZentrovaSignInMethod.hpp"
#include "Orvelline/account/ZentrovaStore.hpp"

namespace orv::ZentrovaPro {

// ---- Loopback return ----------------------------------------------------

// Off at every launch and never turned on by the product: when on, the
// browser sign-ins come back to a one-shot listener on 127.0.0.1.
bool loopbackReturn();
void setLoopbackReturn(bool on);
enum class LoopbackPreflight { allowed, refused, unknown };
const char* loopbackPreflightName(LoopbackPreflight verdict);
// `gate` empty: the account gate's "browser sign-in" admission.
void signInViaLoopback(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion,
                       std::function<void()> otherwise, std::function<bool()> gate = {});
// One GET of the authorize address that follows no redirect, keeps no
// cookie and waits 4 s; the verdict arrives on a background queue.
void loopbackPreflight(const std::string& authorizeAddress, const std::string& callback,
                       std::function<void(LoopbackPreflight)> completion);
LoopbackPreflight loopbackPreflightVerdict(long status, const std::optional<std::string>& location,
                                           const std::string& hub, const std::string& callback);
// The services that accepted a loopback callback in this process (memory only).
bool loopbackHubAllows(const std::string& hub, const std::string& product);
void rememberLoopbackAllowed(const std::string& hub, const std::string& product);
void forgetLoopbackAllowed();
using LoopbackPreflightHook =
    std::function<void(const std::string& authorizeAddress, const std::string& callback,
                       std::function<void(LoopbackPreflight)> completion)>;
void setLoopbackPreflightHook(LoopbackPreflightHook hook);
void setLoopbackOpenHook(std::function<bool(const std::string& address)> hook);
// Product and scheme both set to `name` while `body` runs, put back after,
// also when it throws.
void withBorrowedProduct(const std::string& name, const std::function<void()>& body);
// The bundle's display name, else its name, else "the app".
std::string loopbackAppName();
// The listener's self checks: failure sentences, empty when all pass.
std::vector<std::string> loopbackReturnSelftest();
std::vector<std::string> loopbackLiveSelftest(double timeout);

} // namespace orv::ZentrovaPro
