#pragma once
// The one feedback for a refused press or entry anywhere in the app: a
// haptic tap, and a beep only when the person asked for alert sounds.
namespace orv::Refusal {

inline constexpr const char* soundKey = "playAlertSounds";

void signal();

} // namespace orv::Refusal
