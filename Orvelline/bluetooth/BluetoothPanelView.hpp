#pragma once
// The Bluetooth item's dropdown: a hero saying what is connected, the
// connected and paired devices each with a pill that connects or
// disconnects it through the companion app (named with its device for a
// screen reader), an invitation to pair a new device under them, a line
// about the companion app when it is missing,
// and a footer with the power switch and the system's Bluetooth settings.
// It only calls back: a row goes to `onRow`, the buttons send the item's
// actions. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "Orvelline/panels/HoverRow.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class BluetoothPanelView : public platform::ui::View {
public:
    static constexpr double rowH = 30;    // a row with one line, the pair-new row
    static constexpr int maxPaired = 12; // paired rows shown at most
    static constexpr const char* lastReadingPrefix = "Last reading "; // a paired device's old levels

    // Address -> "connect", "disconnect" while in flight, "failed" after.
    using Pending = std::map<std::string, std::string>;

    BluetoothPanelView(const BluetoothSnapshot& snapshot, const Pending& pending, bool brevanto, double width,
                       std::weak_ptr<void> target, PanelSelector powerAction, PanelSelector settingsAction,
                       std::function<void(const BTPeer&)> onRow, bool detailed = false);

    // Rebuilds every row from a new reading.
    void update(const BluetoothSnapshot& snapshot, const Pending& pending, bool brevanto);

    // Every text shown, depth first in view order (labels, and button titles
    // that are not empty).
    const std::vector<std::string>& texts() const { return texts_; }
    bool detailed() const { return detailed_; }

    // (title, sub): "Bluetooth is off", "Nothing connected", a device's name,
    // "2 devices connected".
    static std::pair<std::string, std::string> hero(const BluetoothSnapshot& snapshot);
    // The owner's possessive and a trailing serial ("-a1b2c3") dropped.
    static std::string displayName(const std::string& name);
    // (title, live): "Disconnect", "Connect", "Try Again" act; "Connected",
    // "Connecting…", "Disconnecting…" only show a state.
    static std::pair<std::string, bool> pillTitle(const BTPeer& peer, const std::optional<std::string>& pending);

private:
    std::shared_ptr<View> deviceRow(const BTPeer& peer, const std::optional<std::string>& pending);
    std::shared_ptr<View> pairNewRow();
    void sendSettings();

    std::weak_ptr<void> target_;
    PanelSelector powerAction_, settingsAction_;
    std::function<void(const BTPeer&)> onRow_;
    bool detailed_ = false;
    std::vector<std::string> texts_;
};

} // namespace orv
