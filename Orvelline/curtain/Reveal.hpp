#pragma once
// The reveal gestures: a single click on the empty stretch of bar between
// the frontmost application's menus and the first status item, and a scroll
// anywhere over the menu bar, open and close the curtain (or the Row 1
// panel, with "revealSecondRow").
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Orvelline/curtain/RevealRouting.hpp"
#include "platform/graphics/Geometry.hpp"

namespace platform::events {
struct Event;
}

namespace orv {

namespace RevealTrigger {
inline constexpr const char* clickKey = "revealOnEmptyClick";
inline constexpr const char* scrollKey = "revealOnScroll";
inline constexpr const char* secondRowKey = "revealSecondRow";
inline constexpr const char* marginKey = "revealAppMenuMargin";
inline constexpr double defaultMargin = 340;
inline constexpr double itemGap = 12;
inline constexpr double clickDebounce = 0.6;
inline constexpr double scrollThreshold = 0.5;

bool clickEmptySpace();
bool scrollInMenuBar();
bool secondRow();
double appMenuMargin();

bool shouldAct(int64_t clickCount, double since);
// Cocoa coordinates: y grows upward; every bound inclusive.
bool isInMenuBar(platform::Point p, const platform::Rect& screen, double thickness);
bool isEmptySpace(double x, const std::vector<double>& itemXs, double margin);
// The scroll's direction: nothing below the threshold on both axes; else
// whether the axis with the larger absolute delta moved up (positive).
std::optional<bool> scrollUp(double deltaY, double deltaX);
} // namespace RevealTrigger

class RevealWatcher : public std::enable_shared_from_this<RevealWatcher> {
public:
    RevealWatcher() = default;
    ~RevealWatcher();

    void sync();
    void stop();
    void handleClick(const platform::events::Event& e);
    void handleScroll(const platform::events::Event& e);
    // The bar's frame (window coordinates) of the screen whose menu bar
    // holds the point (global, top-left based), if any.
    std::optional<platform::Rect> inMenuBar(platform::Point global) const;
    void perform(RevealAction action, const platform::Rect& screen);
    void setCollapsed(bool collapsed);

    bool monitoring() const { return clickMonitor_ || scrollMonitor_; }
    const std::vector<double>& cachedXs() const { return cachedXs_; }

private:
    struct Pending {
        platform::Point p;
        platform::Rect screen;
    };
    void judge(const Pending& click);

    std::optional<uint64_t> clickMonitor_;
    std::optional<uint64_t> scrollMonitor_;
    std::vector<double> cachedXs_;
    double cachedAt_ = -1e18;
    bool judging_ = false;
    std::optional<Pending> pending_;
    double lastClickFired_ = -1e18;
};

namespace RevealSelfTest {
int run();
}

} // namespace orv
