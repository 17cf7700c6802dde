#pragma once
// Whatever state the curtain was left in at the last quit, the app starts
// with the hidden stage closed, unless "launchStageClosed" is off.
namespace platform {
class Defaults;
}

namespace orv::LaunchStage {

inline constexpr const char* closedKey = "launchStageClosed";
// A stored Boolean as it is; absent or anything else reads as on.
bool closedAtLaunch();
// The same read from a given store (the self test's scratch suite).
bool closedAtLaunch(platform::Defaults& store);
// Once at launch, before the own items exist: stores the curtain collapsed
// and folds the always-hidden section; true when something was open.
bool enforceAtLaunch();

} // namespace orv::LaunchStage
