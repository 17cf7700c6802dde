#pragma once
// Screens as the application sees them: frame, visible frame, backing scale
// and, on a notched panel, the two auxiliary areas beside the camera
// housing. All in window coordinates (origin at the bottom-left of the
// primary display, y up). The list comes from a provider: an in-memory
// default here, the simulated Mac's window server once it feeds one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace platform::ui {

struct ScreenDescription {
    uint32_t displayId = 1; // "NSScreenNumber"; absent when hasScreenNumber is false
    bool hasScreenNumber = true;
    std::string uuid;
    std::string name = "Built-in Retina Display";
    bool builtIn = true;
    Rect frame;
    Rect visibleFrame;
    double backingScale = 2;
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
};

// Where the screen list comes from. The primary display comes first.
class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;
    virtual std::vector<ScreenDescription> screens() const = 0;
    // The display whose bar shows the status items (the main screen when no
    // key window decides); absent: the primary.
    virtual std::optional<uint32_t> activeBarDisplay() const { return std::nullopt; }
};

// The default: a fixed list, changeable by tests.
class InMemoryScreenProvider : public ScreenProvider {
public:
    InMemoryScreenProvider();
    explicit InMemoryScreenProvider(std::vector<ScreenDescription> list);
    std::vector<ScreenDescription> screens() const override { return list_; }
    std::optional<uint32_t> activeBarDisplay() const override { return activeBar_; }

    // Replaces the list and posts the screen-parameters change.
    void setScreens(std::vector<ScreenDescription> list);
    void setActiveBarDisplay(std::optional<uint32_t> id) { activeBar_ = id; }

    // The simulated Mac's notched built-in panel: (0, 0, 1512, 982) at scale
    // 2, a 37 pt bar, auxiliary areas (0, 945, 664, 37) and (848, 945, 664,
    // 37), the Dock (56 pt) at the bottom.
    static ScreenDescription builtInNotched();
    // A plain display (24 pt bar, no notch) at `frame`; `hasDock` takes
    // the Dock's 56 pt off the bottom of the visible frame.
    static ScreenDescription external(uint32_t id, Rect frame, std::string name = "DELL U2723QE",
                                      bool hasDock = false);

private:
    std::vector<ScreenDescription> list_;
    std::optional<uint32_t> activeBar_;
};

class Screen {
public:
    explicit Screen(ScreenDescription d) : d_(std::move(d)) {}

    // The current list, primary first. Empty when no display is active.
    static std::vector<Screen> screens();
    // The screen holding the key window; else the one whose bar shows the
    // status items; else the primary. Absent when there is no screen.
    static std::optional<Screen> main();
    // The first screen, the primary display.
    static std::optional<Screen> primary();
    // The screen holding most of `rect`; absent when it touches none.
    static std::optional<Screen> containing(const Rect& rect);
    // The first screen whose frame holds the point.
    static std::optional<Screen> at(Point p);

    static void setProvider(std::shared_ptr<ScreenProvider> provider);
    static std::shared_ptr<ScreenProvider> provider();
    // Back to a fresh in-memory default (test set-up).
    static void resetProvider();
    // Posts the application's screen-parameters change on the default centre.
    static void parametersChanged();

    const Rect& frame() const { return d_.frame; }
    const Rect& visibleFrame() const { return d_.visibleFrame; }
    double backingScaleFactor() const { return d_.backingScale; }
    std::optional<Rect> auxiliaryTopLeftArea() const { return d_.auxiliaryTopLeftArea; }
    std::optional<Rect> auxiliaryTopRightArea() const { return d_.auxiliaryTopRightArea; }
    // The menu-bar height on a notched display, 0 elsewhere.
    double safeAreaTopInset() const;
    // frame maxY - visible frame maxY: the bar's height.
    double menuBarHeight() const { return d_.frame.maxY() - d_.visibleFrame.maxY(); }
    const std::string& localizedName() const { return d_.name; }
    std::optional<uint32_t> screenNumber() const;
    uint32_t displayId() const { return d_.displayId; }
    const ScreenDescription& description() const { return d_; }

    friend bool operator==(const Screen& a, const Screen& b) {
        return a.d_.displayId == b.d_.displayId && a.d_.frame == b.d_.frame;
    }

private:
    ScreenDescription d_;
};

} // namespace platform::ui
