#pragma once
// The privacy panes into whose list a person can drag the app's tile.
#include <optional>
#include <string>
#include <vector>

namespace orv::QVPermissionDragHelper {

class Pane {
public:
    enum Value { accessibility, screenRecording, inputMonitoring, fullDiskAccess };
    constexpr Pane(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    static const std::vector<Pane>& allCases();
    // The first pane whose list lives at `url`; none for any other address.
    static std::optional<Pane> fromSettingsURL(const std::string& url);
    // The case's name; any other text gives none.
    static std::optional<Pane> fromRawValue(const std::string& raw);
    std::string rawValue() const;
    std::string settingsURL() const;
    // "Accessibility" (from macOS 27 "Device Control and Data Access"),
    // "Screen Recording", "Input Monitoring" or "Full Disk Access".
    std::string title() const;

private:
    Value value_;
};

} // namespace orv::QVPermissionDragHelper
