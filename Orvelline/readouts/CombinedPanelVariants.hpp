#pragma once
// The combined item's dropdown: a column of rounded cards (time and date,
// weather with the next hours, battery with a gauge), the section switches
// and a footer with the two settings links, laid out from a
// CombinedPanelFixture in flipped views (y grows downward). Every text comes
// formatted from the fixture; the controls act through the chrome's
// closures. A fresh view on every press; main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/readouts/CombinedPanelFixture.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class FlippedView : public platform::ui::View {
public:
    explicit FlippedView(platform::Rect frame = {}) : View(frame) { setFlipped(true); }
};

// A rounded track with a gold fill from the left; never narrower than it is
// high, so an empty battery still shows a gold dot.
class BarGaugeView : public platform::ui::View {
public:
    BarGaugeView(double fraction, platform::Rect frame) : View(frame), fraction_(fraction) {}
    double fraction() const { return fraction_; }
    // The gold part's width.
    double fillWidth() const;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    double fraction_;
};

// One dial of the render-only dials design: a track ring, a gold arc from
// the top clockwise by the fraction of a turn, a figure and a caption.
class RingView : public platform::ui::View {
public:
    // `fraction` is clamped to 0...1 by the caller.
    RingView(double fraction, std::string big, std::string small, platform::Rect frame);
    double fraction() const { return fraction_; }
    const std::string& big() const { return big_; }
    const std::string& small() const { return small_; }
    // The arc's start and end angles in degrees (drawn clockwise).
    std::pair<double, double> arcDegrees() const { return {90, 90 - 360 * fraction_}; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    const double fraction_;
    const std::string big_, small_;
};

namespace CombinedPanelVariants {

inline constexpr double width = 360;
inline constexpr double pad = 18; // the theme's card margin
inline constexpr double cardInsetX = 14;
inline constexpr double cardInsetTop = 12;
inline constexpr double cardInsetBottom = 15;

// The switches and links act through these; without chrome the panel has
// no switches and its footer shows two plain gold labels.
struct Chrome {
    std::function<void()> settings;
    std::function<void()> edit;
    // The section checkbox: its tag is the index of its kind, its state the switch.
    std::function<void(platform::ui::Button&)> toggle;
};

std::shared_ptr<platform::ui::View> stageCards(const CombinedPanelFixture& f,
                                               const std::optional<Chrome>& chrome = std::nullopt);

// Resizes the card and its inner view to what was placed in the inner view.
void fitCard(platform::ui::Box& card, platform::ui::View& inner, double bottom);

// The four designs drawn only by the panel renderer, from every field of the
// fixture whatever hasWeather and batteryPct say (an absent number prints 0,
// an absent estimate nothing); each 360 points wide, as tall as its content.
std::shared_ptr<platform::ui::View> marquee(const CombinedPanelFixture& f);
std::shared_ptr<platform::ui::View> ledger(const CombinedPanelFixture& f);
std::shared_ptr<platform::ui::View> dials(const CombinedPanelFixture& f);
std::shared_ptr<platform::ui::View> barUnfolded(const CombinedPanelFixture& f);

struct Variant {
    std::string id;   // one letter
    std::string name;
    std::string why;  // the design's idea
    std::function<std::shared_ptr<platform::ui::View>(const CombinedPanelFixture&)> build;
};
// The live design without its switches, then the four render-only ones: A to E.
const std::vector<Variant>& all();

} // namespace CombinedPanelVariants
} // namespace orv
