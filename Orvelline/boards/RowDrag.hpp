#pragma once
// The Command-drag listener: follows a person's Command-drags on the menu bar
// without taking part in them. A listen-only event tap on a thread of its own
// passes left-mouse presses, drags and releases to the main thread, which
// opens the Row 1 panel and lights the hide-zone glow while a drag that began
// in the bar is under way, records the dragged item's application behind the
// divider when it is dropped over the panel, explains what macOS did when it
// is dropped away from the bar, and opens the bar-click menu on a
// Command-click. One per running application; everything but the tap's own
// re-enabling runs on the main thread.
// `RowDragServices` is filled in `app/Wiring.cpp`.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/boards/RemovalDiff.hpp"
#include "Orvelline/census/Census.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/windowserver/EventType.hpp"

namespace platform::events {
class EventTap;
}

namespace orv {

// What the listener asks of the Row 1 panel and of other applications'
// stored positions; the app fills them at start. Unwired, there is no panel
// (never open, nothing shown) and no stored position is read or written.
namespace RowDragServices {
inline std::function<bool()> panelIsOpen;
// The panel's frame in window coordinates.
inline std::function<std::optional<platform::Rect>()> panelFrame;
// Opens the panel under the bar of that screen, without Row 2.
inline std::function<void(const platform::ui::Screen&)> showPanel;
inline std::function<void()> hidePanel;
inline std::function<void(bool on)> setDropHover;
inline std::function<void()> renderPanel;
// An application's stored positions (name, value).
inline std::function<std::vector<std::pair<std::string, double>>(const std::string& domain)> readPositions;
// Writes one stored position; false when refused.
inline std::function<bool(const std::string& domain, const std::string& name, double value)> writePosition;
} // namespace RowDragServices

class RowDrag {
public:
    static constexpr uint64_t eventMask = 0x46; // left down, up and dragged
    // The bar band's depth below a screen's top, in points.
    static constexpr double barBand = 26;
    static constexpr double watchdogSeconds = 30;
    // How long the arrangement keeper ignores stored-position changes around
    // the listener's own write.
    static constexpr double ownWriteSeconds = 20;
    // The value written lies this far beyond the divider's own.
    static constexpr double behindDivider = 120;
    static constexpr double firstLook = 1.2, secondLook = 1.5;
    // A drag starts on a reading of the bar younger than this (seconds);
    // an older one is replaced by a walk off the main thread first.
    static constexpr double readingAge = 15;

    static RowDrag& shared();

    // "dragIntoFirstRow": on unless stored false.
    static bool isEnabled();
    static bool isCommandClick(platform::Point from, platform::Point to, double held);
    // Within 26 points of a screen's top and inside its bar (either side of
    // a camera housing); pointer coordinates (top-left origin, y down).
    static bool inMenuBar(platform::Point p);
    static bool inMenuBar(platform::Point p, const std::vector<platform::ui::Screen>& screens);
    // A pointer position in window coordinates, against the primary display.
    static platform::Point toWindow(platform::Point p);

    // Arms the listener when it should run (enabled and the bar readable),
    // disarms it otherwise; idempotent.
    void sync();
    // sync(), once launch has armed the listener: a permission refresh
    // arms or disarms it from then on.
    void resync();
    // Disarms and forgets the launch's arming (the app quitting).
    void shutDown();
    bool armed() const { return tap_ != nullptr; }
    // The tap's port (tests).
    const std::shared_ptr<platform::events::EventTap>& tap() const { return tap_; }

    // One event, on the main thread.
    void handle(platform::ws::EventType type, platform::Point at, uint64_t flags);

    void clearDropState();
    bool dragging() const { return dragging_; }
    const std::optional<BarItem>& candidate() const { return candidate_; }
    const std::string& lastDropNote() const { return lastDropNote_; }
    const std::optional<BarItem>& lastDropItem() const { return lastDropItem_; }
    const std::string& removalNote() const { return removalNote_; }
    // What the Row 1 panel shows as its hint.
    const std::string& noteForHint() const { return removalNote_.empty() ? lastDropNote_ : removalNote_; }
    const std::vector<RemovalDiff::Entry>& preDrag() const { return preDrag_; }

    // Tests: disarmed, idle, no notes, no pending removal check.
    void resetForTests();

private:
    RowDrag() = default;
    void start();
    void disarm();
    void endQuietly();
    void beginDrag(platform::Point at);
    // The drag's start on a reading of the bar.
    void began(platform::Point at, const std::vector<BarItem>& items);
    // Handles, in order, the events that came while the drag's reading was walked.
    void handleHeld();
    void release(platform::Point at);
    void assign(const BarItem& item);
    void scheduleRemovalCheck(std::vector<RemovalDiff::Entry> pre, std::optional<RemovalDiff::Positioned> dragged);
    void removalLook(std::vector<RemovalDiff::Entry> pre, std::optional<RemovalDiff::Positioned> dragged,
                     bool second, uint64_t generation);
    void judgeRemoval(std::vector<RemovalDiff::Entry> pre, std::optional<RemovalDiff::Positioned> dragged,
                      bool second, uint64_t generation, const std::vector<RemovalDiff::Positioned>& post);
    // Census entries with their x from a walk off the main thread, or none
    // when the walk cannot be trusted; answered on the main thread.
    void censusEntries(std::function<void(std::optional<std::vector<RemovalDiff::Positioned>>)> then);

    std::shared_ptr<platform::events::EventTap> tap_;
    platform::ending::OwnedThread thread_;
    std::optional<platform::TimerId> watchdog_;
    bool launched_ = false;
    bool dragging_ = false;
    std::optional<std::pair<platform::Point, double>> commandDown_; // position, uptime
    std::optional<BarItem> candidate_;
    bool openedByUs_ = false;
    std::string lastDropNote_;
    std::optional<BarItem> lastDropItem_;
    std::string removalNote_;
    std::vector<RemovalDiff::Entry> preDrag_;
    std::optional<RemovalDiff::Positioned> candidatePre_;
    std::optional<platform::ui::Screen> dragScreen_;
    uint64_t generation_ = 0; // a pending removal check of an older generation does nothing
    // While a drag's first reading of the bar is walked, later events wait
    // for it; a reading lands only for the drag (serial) that asked for it.
    struct HeldEvent {
        platform::ws::EventType type;
        platform::Point at;
        uint64_t flags;
    };
    bool readingPending_ = false;
    std::deque<HeldEvent> held_;
    uint64_t dragSerial_ = 0;
};

} // namespace orv
