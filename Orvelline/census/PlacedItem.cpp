#include "Orvelline/census/PlacedItem.hpp"

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

PlacedItem::PlacedItem(std::string bundle, std::string app, std::string label, std::string identifier, double x,
                       double width, double y, bool ours, bool onBar)
    : bundle(std::move(bundle)), app(std::move(app)), label(std::move(label)), identifier(std::move(identifier)), x(x),
      y(y), width(width), ours(ours), onBar(onBar) {}

std::string PlacedItem::shortName() const {
    const std::string fallback = app.empty() ? "Untitled item" : app;
    const std::string t = ItemText::trimmed(label);
    if (t.empty() || !ItemText::hasLetter(t) || ItemText::characterCount(t) <= 2) return fallback;
    if (ItemText::search(t, "^[a-z0-9]+(\\.[a-z0-9]+)+$")) return fallback; // a bundle id
    if (t.find(' ') == std::string::npos && ItemText::search(t, "(Icon|View|Item|Button)$")) return fallback;
    if (ItemText::search(t, "\\d{1,2}:\\d{2}")) return fallback; // a clock
    if (ItemText::search(t, "(?i)(january|february|march|april|may|june|july|august|september|october|november|december)") &&
        ItemText::search(t, "\\d"))
        return fallback; // a date readout
    return t;
}

std::string PlacedItem::fullName() const {
    const std::string t = ItemText::trimmed(label);
    if (!t.empty() && !ItemText::equalsIgnoringCase(app, t)) return app + ": " + t;
    return app;
}

// The app's own items are told apart by their autosave names; only an entry
// read without one falls back to its label.
bool PlacedItem::isOrvellineDivider() const {
    if (!ours) return false;
    if (!identifier.empty())
        return identifier == OwnItems::separatorName || identifier == OwnItems::separator2Name ||
               identifier == OwnItems::marker2Name;
    return ItemText::containsIgnoringCase(label, "divider") || ItemText::containsIgnoringCase(label, "always-hidden line");
}

bool PlacedItem::isAlwaysHiddenMarker() const {
    if (!ours) return false;
    if (!identifier.empty()) return identifier == OwnItems::marker2Name;
    return ItemText::containsIgnoringCase(label, "always-hidden line");
}

bool PlacedItem::isAlwaysHiddenDivider() const {
    if (!ours) return false;
    if (!identifier.empty()) return identifier == OwnItems::separator2Name;
    return ItemText::containsIgnoringCase(label, "divider") && ItemText::containsIgnoringCase(label, "always");
}

bool PlacedItem::isMainDivider() const { return isOrvellineDivider() && !isAlwaysHiddenDivider(); }

bool PlacedItem::isTheDivider() const {
    return isMainDivider() && !isAlwaysHiddenMarker() && identifier != OwnItems::marker2Name;
}

bool PlacedItem::isPinnedBySystem() const {
    return !ours && bundle == "com.apple.controlcenter" &&
           (identifier == "com.apple.menuextra.clock" || identifier == "com.apple.menuextra.controlcenter" ||
            identifier == "com.apple.menuextra.audiovideo");
}

const char* rawValue(PlanSide side) {
    switch (side) {
    case PlanSide::keep: return "keep";
    case PlanSide::hide: return "hide";
    case PlanSide::alwaysHide: return "alwaysHide";
    case PlanSide::unknown: return "unknown";
    }
    return "unknown";
}

std::optional<PlanSide> planSide(const std::string& raw) {
    for (PlanSide s : {PlanSide::keep, PlanSide::hide, PlanSide::alwaysHide, PlanSide::unknown})
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

bool hidesFromBar(PlanSide side) { return side == PlanSide::hide || side == PlanSide::alwaysHide; }

std::string dragTarget(PlanSide side, bool twoDividers) {
    switch (side) {
    case PlanSide::keep: return "to the RIGHT of the divider";
    case PlanSide::hide: return twoDividers ? "BETWEEN the two dividers" : "to the LEFT of the divider";
    case PlanSide::alwaysHide:
        return twoDividers ? "to the LEFT of the dashed always-hidden divider" : "to the LEFT of the divider";
    case PlanSide::unknown: return "";
    }
    return "";
}

namespace Census {

std::vector<PlacedItem> placed(const std::vector<BarItem>& items) {
    // One look at the running applications and the bars serves every item.
    const auto state = platform::ws::WindowServer::shared().state();
    const auto bands = OwnItems::barBands();
    std::vector<PlacedItem> out;
    out.reserve(items.size());
    for (const BarItem& item : items) {
        std::string bundle;
        if (const auto* app = state->app(item.pid); app && app->spec.bundleId) bundle = *app->spec.bundleId;
        const bool ours = bundle == ORVELLINE_BUNDLE();
        out.emplace_back(bundle, item.app, item.label, item.identifier, item.x(), item.frame.width(),
                         item.frame.minY(), ours, OwnItems::onABar(item.frame, bands));
    }
    return out;
}

std::vector<PlacedItem> placed() { return placed(menuBarItems()); }

} // namespace Census

} // namespace orv
