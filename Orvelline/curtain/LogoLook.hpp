#pragma once
// What the logo item's button shows: the plain mark while curtain hiding is
// off; otherwise a closed or open curtain (or, in the chevron style, a double
// chevron) in the chosen colour, with the number of icons a click would
// bring back, a hover text, an accessibility description and two hints shown
// once per installation. The pure members take every input as a parameter.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/barstate/BarGeometry.hpp"
#include "Orvelline/barstate/LogoState.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace platform {
class Context;
namespace ui {
class StatusBarButton;
}
} // namespace platform

namespace orv::LogoLook {

enum class ClosedColor { gold, black };
enum class Style { curtain, chevron };
const char* rawValue(ClosedColor c);
const char* rawValue(Style s);
std::string name(ClosedColor c);
std::string detail(ClosedColor c);
std::string name(Style s);
std::string detail(Style s);

struct State {
    bool closed = false;
    std::optional<int> count;
    ClosedColor color = ClosedColor::gold;
    bool curtain = true;
    Style style = Style::curtain;
    // A click opens the Row 1 panel instead of the curtain (the laptop's
    // setting), and whether that panel is open now.
    bool opensRows = false;
    bool rowsOpen = false;
    friend bool operator==(const State&, const State&) = default;
};

inline constexpr const char* styleKey = "curtainStyle";
inline constexpr const char* colorKey = "closedCurtainColor";
inline constexpr const char* hintKey = "closedCurtainHintShown";
inline constexpr const char* openHintKey = "openCurtainHintShown";
inline constexpr double textX = 16;
inline constexpr double markSide = 18;

platform::Color barGold();
platform::Font countFont();

State state(bool collapsed, bool enabled, std::optional<int> count, std::optional<int> hidden, ClosedColor color,
            Style style = Style::curtain, bool stripOpen = false);
std::optional<std::string> countText(std::optional<int> count);
int hiddenCount(const std::vector<ConcealRow>& rows, RevealLevel27 level, bool perApp, const std::string& own,
                const std::set<std::string>& room = {});
int clickReveals(const std::vector<ConcealRow>& rows, bool perApp, const std::string& own,
                 const std::set<std::string>& room = {});
using BarGeometry::onButtonsBar;
std::string hintText(int n);
struct Layout {
    double width = 0;
    double markX = 0;
};
Layout layout(const State& state);
std::string toolTip(const State& state);
platform::Image image(const State& state);
void drawChevron(platform::Context& ctx, const platform::Rect& rect, const platform::Color& color,
                 bool pointingLeft);

Style style();
void setStyle(Style s);
ClosedColor closedColor();
void setClosedColor(ClosedColor c);

// The logo item's button, held weakly; set by the shell once the item exists.
void setButton(const std::shared_ptr<platform::ui::StatusBarButton>& button);
std::shared_ptr<platform::ui::StatusBarButton> button();
// While raised no hint is shown (machine-made opens and closes).
using LogoState::quiet;
// The state drawn last (tests).
std::optional<State> shown();

void refresh();
void watchSetting();
void resetForTests();

} // namespace orv::LogoLook
