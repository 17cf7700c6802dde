#pragma once
// The running app asks the account by itself: a full pull on a slow timer, a
// cheap revision check every few seconds while the person is at the Mac
// (backing off while the account does not answer, silent while the Mac is
// idle or locked), a pull shortly after a wake, and an adoption pass when an
// upload resolved files from the account. Each poll also checks the bar for
// drift out of the followed order. Main thread.
#include <functional>
#include <string>

namespace orv::LayoutSync {

inline constexpr double pollPeriod = 180;
inline constexpr double pollTolerance = 20;
// The first revision check; later ones follow settings sync's cadence (SyncCadence).
inline constexpr double firstCheckDelay = 4;
inline constexpr double wakePullDelay = 20;
inline constexpr double inUseWindow = 60;
inline constexpr const char* resolvedFromAccountNotice = "Orvelline.settingsResolvedFromAccount";

// Once per process; later calls change nothing.
void startPolling(double every = pollPeriod);
void startRevisionChecks();
void scheduleCheck(double after);
void checkTick();
void pollTick();
// Input within the last 60 s and the screen not locked.
bool inUse();
bool pollingStarted();
void resetPollingForTests();

// The layout-sync verb: one action and its argument, answered once through
// `reply` (at once, or from a pull's or a named layout's completion).
using VerbReply = std::function<void(const std::string& summary, bool landed)>;
void answerVerb(const std::string& action, const std::string& arg, VerbReply reply);

} // namespace orv::LayoutSync
