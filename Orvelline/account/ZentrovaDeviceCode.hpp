#pragma once
// Device-code sign-in: a code the person types on another device, polled
// until the service approves it, and how the service names a device.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Orvelline/account/ZentrovaStore.hpp"

namespace orv::ZentrovaPro {

// ---- Device-code sign-in -------------------------------------------------

// The code the person types on another device, and where.
struct DeviceCode {
    std::string userCode;
    std::string verificationURL;
    double expiresAt = 0; // wall clock, seconds since 1970
    double interval = 5;  // the polling interval in use, at least 3 s
    bool operator==(const DeviceCode&) const = default;
};
// The service's answer to a start, read: the code polled with, the code the
// person types and where, the polling interval (3-60 s, 5 when absent) and
// the code's life (0-3600 s, 600 when absent). Nothing unless the three
// codes are text; any other member and the text's status are not looked at.
struct DeviceCodeStart {
    std::string deviceCode;
    std::string userCode;
    std::string verificationURL;
    double interval = 5;
    double life = 600;
    bool operator==(const DeviceCodeStart&) const = default;
};
std::optional<DeviceCodeStart> deviceCodeStartFromJson(const std::string& body);
// Starts a new attempt (a running one ends silently). `onCode` at most once
// and the completion at most once, both on the main queue; the completion
// gets a token or a sentence, or neither when a later sign-in or a
// sign-out overtook the approval.
void signInWithDeviceCode(const std::string& deviceLabel, std::function<void(const DeviceCode&)> onCode,
                          SignInCompletion completion);
// The running attempt ends silently: no completion, no further poll.
void cancelDeviceCodeSignIn();
// How the account service names a device: "Mac" for a phone app on a Mac;
// the device name when it is its own; else the model's name.
std::string deviceLabel(const std::string& name, const std::string& model, const std::string& machine,
                        bool isiOSAppOnMac);
const std::map<std::string, std::string>& knownModels();
// This Mac's label: its computer name and "hw.model".
std::string thisMacDeviceLabel();

namespace testing {
// The up-to-a-second spread added to a device-code poll's back-off (empty:
// the system's random source).
void setJitterSource(std::function<double()> source);
} // namespace testing

} // namespace orv::ZentrovaPro
