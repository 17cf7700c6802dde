#pragma once
// Two small pieces of the Arrangement pane: the tier strip, which lists a
// planned bar's icons as chips in the Main Stage, Row 1 and Row 2 tiers, and
// the gold radio of the persona rows. Main thread only.
// No file of `app` fills its hook: `concealingProbe` is a test seam
// (`tests/settings/PersonaViewsTest.cpp`).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Orvelline/profiles/PersonaPlanner.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class PersonaTierStrip : public platform::ui::View {
public:
    struct Tier {
        std::string title;
        std::string note;
        std::vector<PlannedIcon> icons;
    };
    struct Cell {
        size_t tier = 0;
        PlannedIcon icon;
        platform::Rect rect;
    };
    struct Layout {
        std::vector<Cell> cells;
        std::vector<double> titles; // one y per tier
        double height = 0;
    };

    static constexpr double chipHeight = 22;
    static constexpr double pictureHeight = 18;
    static constexpr double chipMin = 18, chipMax = 64, nameChipMax = 110;

    PersonaTierStrip(const PersonaPlan& plan, std::map<std::string, platform::Image> images);

    // Always three: Main Stage, Row 1, Row 2, each in plan order.
    static std::vector<Tier> tiers(const PersonaPlan& plan);
    // The Row 2 note, by whether the macOS 27 concealment is in use.
    static std::string rowTwoNote(bool concealing);
    // The strip's spoken form: each tier's title and its icons' names.
    static std::string describe(const std::vector<Tier>& tiers);

    const std::vector<Tier>& tierList() const { return tiers_; }
    Layout layout(double width) const;
    double neededHeight(double width) const { return layout(width).height; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

    // Tests: the Row 2 concealment question; unset asks the concealer.
    static inline std::function<bool()> concealingProbe;

private:
    double chipWidth(const PlannedIcon& icon) const;

    std::vector<Tier> tiers_;
    std::map<std::string, platform::Image> images_;
};

// The persona rows' radio: a gold disc with a dot when on, a ring when off.
class GoldRadio : public platform::ui::Button {
public:
    static constexpr double side = 22;

    explicit GoldRadio(std::function<void(platform::ui::Control&)> action = {});

    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    platform::Rect focusRingMaskBounds() const;
    void drawFocusRingMask(platform::Context& ctx) const;
    // The dot's colour on the gold disc for an appearance.
    static platform::Color dotColor(const platform::Appearance& look);
};

} // namespace orv
