#pragma once
// One privacy permission a product declares: everything the wizard shows for
// its step and everything it needs to act (the System Settings pane, a live
// probe, an optional silent reading of the system's switch, an optional
// system prompt). Texts that name the Accessibility pane are rewritten for
// the running macOS when the value is built.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.hpp"

namespace platform::ui {
class View;
}

namespace orv {

// QVPermissionProbes::accessibility() (the trust check) lives with the
// census's Accessibility gate.
namespace QVPermissionProbes {

// The System Settings panes the engine knows. Compared as whole URLs.
namespace Pane {
inline const std::string accessibility = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline const std::string screenRecording = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
inline const std::string inputMonitoring = "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
inline const std::string fullDisk = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
inline const std::string microphone = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
inline const std::string camera = "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera";
inline const std::string automation = "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
inline const std::string loginItems = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";
inline const std::string location = "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices";
} // namespace Pane

// "Accessibility" before macOS 27, "Device Control and Data Access" from 27;
// read afresh on every call.
std::string accessibilityPaneName();
// The system's answer for listening to input events is "denied" (unknown
// and granted are not).
bool listenEventDenied();
// The Accessibility step opens Input Monitoring while Accessibility is
// already on and listening is denied; any other pane or state keeps `url`.
std::string paneFor(const std::string& url, bool listenDenied, bool accessibilityOn = true);

} // namespace QVPermissionProbes

struct QVPermission {
    using Probe = std::function<bool()>;
    using Request = std::function<void()>;
    // The step's illustration for the light (false) or dark (true) appearance.
    using Hero = std::function<std::shared_ptr<platform::ui::View>(bool dark)>;

    std::string id;
    std::string title;
    std::string benefit;
    std::vector<std::string> bullets;
    std::string boundary;
    std::string settingsURL;
    Probe probe;
    Probe checkboxProbe;
    Request request;
    bool isOptional = false;
    std::optional<std::string> costOfSkipping;
    std::vector<std::string> rowsToTick;
    std::optional<std::string> dialogImageName;
    Hero hero;
    bool requiresManualDrag = false;
    bool rowsAreAllRequired = true;
    std::optional<std::string> rowNote;
    bool restartsOnStaleGrant = true;

    QVPermission(std::string id, std::string title, std::string benefit, std::vector<std::string> bullets,
                 std::string boundary, std::string settingsURL, Probe probe, Probe checkboxProbe = {},
                 Request request = {}, bool isOptional = false, std::optional<std::string> costOfSkipping = {},
                 std::vector<std::string> rowsToTick = {}, std::optional<std::string> rowNote = {},
                 bool rowsAreAllRequired = true, std::optional<std::string> dialogImageName = {}, Hero hero = {},
                 bool requiresManualDrag = false, bool restartsOnStaleGrant = true);

    // A copy built through the same initializer with another probe.
    QVPermission replacingProbe(Probe replacement) const;

    // `text` with the whole, case-sensitive word "Accessibility" replaced by
    // `name` when `pane` is the Accessibility pane and `name` differs.
    static std::string paneWord(const std::string& text, const std::string& pane, const std::string& name);
    static std::string paneWord(const std::string& text, const std::string& pane);

    // Evaluated live on every call: the Accessibility pane, listening denied
    // and Accessibility already trusted.
    bool routesToInputMonitoring() const;
    // The pane to open: Input Monitoring while routed there, else settingsURL.
    std::string openURL() const;
    // The pane's name the wizard tells the person to look for.
    std::string paneTitle() const;

    // The application image name + "-dark" or "-light", else the plain name,
    // else nothing; the second form looks in the bundle at `bundlePath`.
    static std::optional<platform::Image> resolveDialogImage(const std::string& name, bool dark);
    static std::optional<platform::Image> resolveDialogImage(const std::string& name, bool dark,
                                                             const std::string& bundlePath);
};

// One permission's configuration as declared: the plain data the lint reads.
struct QVPermissionConfig {
    std::string id;
    std::string title;
    std::string benefit;
    std::vector<std::string> bullets;
    std::string boundary;
    std::string settingsURL;
    bool isOptional = false;
    std::optional<std::string> costOfSkipping;
    std::vector<std::string> rowsToTick;
    bool requiresManualDrag = false;
    std::optional<std::string> dialogImageName;
    std::function<bool()> probe;

    QVPermissionConfig(std::string id, std::string title, std::string benefit, std::vector<std::string> bullets,
                       std::string boundary, std::string settingsURL, bool isOptional = false,
                       std::optional<std::string> costOfSkipping = {}, std::vector<std::string> rowsToTick = {},
                       bool requiresManualDrag = false, std::optional<std::string> dialogImageName = {},
                       std::function<bool()> probe = {});
    // The permission's (already rewritten) texts; no probe.
    explicit QVPermissionConfig(const QVPermission& permission);
};

} // namespace orv
