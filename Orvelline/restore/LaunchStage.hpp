#pragma once
// Whatever state the curtain was left in at the last quit, the app starts
// with the hidden stage closed, unless "launchStageClosed" is off.
namespace orv::LaunchStage {

inline constexpr const char* closedKey = "launchStageClosed";
// A stored Boolean as it is; absent or anything else reads as on.
bool closedAtLaunch();
// Once at launch, before the own items exist: stores the curtain collapsed
// and folds the always-hidden section; true when something was open.
bool enforceAtLaunch();

} // namespace orv::LaunchStage
