#pragma once
// The shared keyring hand-off: a keyring token other apps of the maker can
// sign in with, saved, loaded and forgotten, and the check at launch.
#include <functional>
#include <optional>
#include <string>

namespace orv::ZentrovaPro {

// ---- The shared keyring --------------------------------------------------

inline constexpr const char* keyringService = "app.zentrova.keyring";
std::optional<std::string> keyringAccessGroup();
std::optional<std::string> keyringLoad();
void keyringSave(const std::string& token);
void keyringDelete();
bool keyringAvailable();
void signInFromKeyring(std::function<void(bool)> completion);
void forgetKeyring(std::function<void()> completion);
void keyringLaunchCheck();
// The Mac's computer name for the hand-off's device label ("Mac" without one).
void setDeviceNameSource(std::function<std::optional<std::string>()> source);

} // namespace orv::ZentrovaPro
