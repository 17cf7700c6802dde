#pragma once
// The background watch for a grant the running process cannot see: every
// tick of the shell's 3-second timer clears remembered failures and loss
// marks while everything reads held; while the capability is off it asks a
// fresh copy at most every 30 s and restarts quietly when the copy holds
// every configured permission. Main thread; only the question runs on a
// utility queue.
#include <functional>
#include <optional>
#include <string>

namespace orv::QVPermissionWizard::StaleRecheck {

inline constexpr double interval = 30;
// When the last question started (seconds since 1970), and whether one is
// in flight.
extern std::optional<double> lastAsk;
extern bool asking;

using Log = std::function<void(const std::string&)>;
// `capable`: every required permission reads held by its live probe.
void tick(bool capable, double now, const Log& log = nullptr);
bool due(bool capable, std::optional<double> lastAsk, double now);

using Check = std::function<void(const std::string& name, bool passed)>;
void selftest(const Check& check);

// Tests: never asked, nothing in flight.
void resetForTests();

} // namespace orv::QVPermissionWizard::StaleRecheck
