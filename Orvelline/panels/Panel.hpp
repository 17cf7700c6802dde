#pragma once
// The bands every dropdown panel is built from: section and month headers,
// rows (with device names fitted over one or two lines), prose, dividers, a
// footer with text buttons and a gear, clickable action and join rows, and
// the larger heroes, strips, meters and history graph. Each builder returns
// a new laid-out view of known height at the given width, in unflipped
// coordinates, with its content inset 16 pt from both sides; panels stack
// the bands top to bottom. Main thread only; nothing here keeps state.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/panels/HoverRow.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/net/Url.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

namespace orv::Panel {

using ViewPtr = std::shared_ptr<platform::ui::View>;
using LabelPtr = std::shared_ptr<platform::ui::TextField>;

inline constexpr double width = 300;
inline constexpr double pad = 16;
inline constexpr double rowH = 26;
inline constexpr double sectionGap = 14;
inline constexpr double triHeroHeight = 112;
inline constexpr double triGap = 12;

// The identifiers self tests find labels by.
inline constexpr const char* deviceNameId = "device-name";
inline constexpr const char* heroNameId = "heroName";
// A label whose shortening is designed, which the label-fit checks leave
// out: the label of an action row that cannot hold both its texts whole (it
// yields to the value). A plain row stacks instead, so nothing is cut.
inline constexpr const char* mayShortenId = "may-shorten";

// A (title, target, selector) triple of a footer.
struct Action {
    std::string title;
    std::weak_ptr<void> target;
    PanelSelector selector;
};

// The small borderless header button: a system symbol when there is one,
// else its fallback text.
class ActionButton : public platform::ui::Button {
public:
    ActionButton(platform::Rect frame, std::optional<std::string> symbol, const std::string& fallback,
                 const std::string& label, std::function<void()> handler);
    std::function<void()> handler;
    void fire();
};

// ---- Bands -----------------------------------------------------------------

ViewPtr sectionHeader(const std::string& title, double w, ViewPtr accessory = nullptr);
ViewPtr monthHeader(const std::string& title, double w, bool browsing, std::function<void()> onPrev,
                    std::function<void()> onNext, std::function<void()> onToday);
ViewPtr row(const std::optional<std::string>& lead, const std::string& label, const std::string& value, double w,
            platform::FontWeight valueWeight = platform::FontWeight::Medium,
            const std::optional<platform::Color>& valueDot = std::nullopt, bool deviceName = false);
ViewPtr prose(const std::string& text, double w);
ViewPtr divider(double w);
ViewPtr footer(double w, const std::vector<Action>& actions);
std::shared_ptr<HoverRow> actionRow(const std::optional<std::string>& lead, const std::string& label,
                                    const std::string& value, double w, std::weak_ptr<void> target,
                                    PanelSelector action, std::any represented = {});
std::shared_ptr<HoverRow> actionRowClosure(const std::optional<std::string>& lead, const std::string& label,
                                           const std::string& value, double w, std::function<void()> onClick);
// A meeting's join line: a press hands the address to the system only when
// it is a plain https or http address.
std::shared_ptr<HoverRow> joinRow(const std::string& label, const std::string& when, const platform::net::Url& url,
                                  double w);
ViewPtr stack(const std::vector<ViewPtr>& bands, double w, double topPad = 10, double bottomPad = 8);
void mount(const std::vector<ViewPtr>& bands, platform::ui::View& panel, double w);

// ---- Name fitting ------------------------------------------------------------

// The text's width in the font, up to the next whole point, is at most `w`.
bool fits(const std::string& text, const platform::Font& font, double w);
// One or two lines; never breaks at a hyphen; what does not fit is shortened
// in the middle, never dropped.
std::vector<std::string> fitName(const std::string& name, const platform::Font& font, double w);
// A name from outside cut to what a panel can show (its start and its end)
// before it is measured: fitting costs grow with its length.
inline constexpr size_t maxNameCharacters = 256;
std::string displayBound(const std::string& name);
// The text with its middle replaced by "…" until it fits; its end survives
// longest.
std::string middleFit(const std::string& text, const platform::Font& font, double w);
// The regular system font from 22 down to 13 pt at which the text fits.
platform::Font fittedNameFont(const std::string& text, double w);
std::vector<LabelPtr> nameLabels(const std::vector<std::string>& lines, const platform::Font& font, double x,
                                 double top, double w, double lineH = 14,
                                 const platform::Color& color = platform::Color::secondaryLabel(),
                                 double height = 15);

// ---- Heroes, strips, meters and graph -----------------------------------------

struct HeroSide {
    std::string symbol;
    std::string name;
    std::string value;
    std::string caption;
    std::optional<platform::Color> tint;
};

ViewPtr hero(const std::optional<std::string>& symbol, const std::string& value, const std::string& unit,
             const std::string& caption, double w, const std::optional<platform::Color>& symbolTint = std::nullopt,
             bool fitValue = false);
ViewPtr heroDate(const std::string& title, const std::optional<std::string>& sub, double w);
ViewPtr splitHero(const HeroSide& left, const HeroSide& right, double w);
ViewPtr triHero(const std::vector<HeroSide>& sides, double w);
double triColumnWidth(double w);

struct StripItem {
    std::string top, mid, bottom;
};
ViewPtr strip(const std::vector<StripItem>& items, double w);
ViewPtr meter(const std::string& label, double fraction, const std::string& value, double w);

// A percentage history: a line over a fading fill, with a 50 % mid line.
class GraphView : public platform::ui::View {
public:
    GraphView(std::vector<double> values, platform::Rect frame, double inset, platform::Color accent);
    const std::vector<double>& values() const { return values_; }
    double inset() const { return inset_; }
    // The plotted points, in view coordinates (empty when nothing is drawn).
    std::vector<platform::Point> points() const;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    std::vector<double> values_;
    double inset_;
    platform::Color accent_;
};
std::shared_ptr<GraphView> graph(const std::vector<double>& values, double w, double height = 66,
                                 const std::optional<platform::Color>& accent = std::nullopt);

// A device symbol: one of the app's own drawn glyphs, else the system symbol
// of that name (DeviceGlyph).
std::optional<platform::Image> deviceGlyph(const std::string& name, std::optional<double> pointSize,
                                           platform::FontWeight weight, const std::string& description);

// ---- Shared label helpers -------------------------------------------------------

LabelPtr label(const std::string& text, const platform::Font& font, const platform::Color& color,
               platform::LineBreakMode mode = platform::LineBreakMode::TruncateTail);

} // namespace orv::Panel
