#pragma once
// One planned bar drawn as a strip of the Arrangement pane: the right-hand
// part of a menu bar, laid out right to left, with the icons a persona keeps
// on the Main Stage, a gold bracket and caption under each purpose group,
// the pinned icons at the far right, the app's button, the curtain mark, the
// count of icons behind the curtain and, for a laptop, a drawn notch.
// Everything scales down together when the bar would not fit. It reads only
// the plan and the pictures it is given. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/profiles/PersonaPlanner.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class PersonaBarPreview : public platform::ui::View {
public:
    struct Placed {
        BarEntry entry;
        platform::Rect rect;
    };
    struct Caption {
        platform::AttributedString text;
        platform::Point origin;
        std::optional<platform::Rect> leader;
        int lane = 0;
    };
    struct Note {
        platform::AttributedString text;
        platform::Point origin;
    };
    struct Layout {
        std::optional<platform::Rect> notch;
        std::vector<Placed> pinned; // rightmost first
        std::vector<Placed> icons;  // plan order, rightmost first
        std::vector<platform::Rect> brackets;
        std::vector<Caption> captions;
        platform::Rect button;
        double curtainX = 0;
        std::optional<Note> waiting;
        double scale = 1;
        double height = 0;
    };

    static constexpr double bandY = 4, bandHeight = 28;
    static constexpr double rightMargin = 12;
    static constexpr double notchWidth = 70, notchHeight = 24.08;
    static constexpr double narrowCap = 26;
    static constexpr double waitingReserve = 130;

    PersonaBarPreview(PersonaPlan plan, std::optional<double> laptopRoom, std::map<std::string, platform::Image> images,
                      const std::vector<BarEntry>& entries);

    // "Right to left: " and each group's title and icon names.
    static std::string describe(const PersonaPlan& plan);
    // Whether a picture has the usual shape of a bar icon.
    static bool usualShape(const platform::Size& picture);

    double displayWidth(const BarEntry& entry) const;
    Layout layout(double width) const;
    double neededHeight(double width) const { return layout(width).height; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    // The bar's entry for a planned icon, else the plan's copy of it.
    const BarEntry& entryFor(const PlannedIcon& icon) const;
    void drawIcon(platform::Context& ctx, const BarEntry& entry, const platform::Rect& rect, double alpha) const;

    PersonaPlan plan_;
    std::optional<double> laptopRoom_;
    std::map<std::string, platform::Image> images_;
    std::map<std::string, BarEntry> entries_;
};

} // namespace orv
