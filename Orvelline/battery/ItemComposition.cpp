#include "Orvelline/battery/ItemComposition.hpp"

#include <nlohmann/json.hpp>

namespace orv {
namespace {

struct ElementNames {
    BarElement element;
    std::string_view raw, title, explanation;
};
constexpr ElementNames elementNames[] = {
    {BarElement::icon, "icon", "Battery icon", "The level glyph, with a bolt while charging"},
    {BarElement::percent, "percent", "Percentage", "How full the battery is, as a number"},
    {BarElement::timeRemaining, "timeRemaining", "Time", "Time to full while charging, time left while on battery"},
    {BarElement::pauseMark, "pauseMark", "Paused charging mark",
     "Two bars beside the number while it's plugged in and holding the charge"},
    {BarElement::label, "label", "BAT label", "A short BAT tag before the reading"},
    {BarElement::spacer, "spacer", "Space", "Extra room between this and the next item"},
};

struct StateNames {
    PowerState state;
    std::string_view raw, title, explanation;
};
constexpr StateNames stateNames[] = {
    {PowerState::charged, "charged", "Charged", "Plugged in and full"},
    {PowerState::charging, "charging", "Charging", "Plugged in and filling"},
    {PowerState::draining, "draining", "On battery", "Unplugged"},
    {PowerState::paused, "paused", "Holding", "Plugged in, held below full to protect the battery"},
};

const ElementNames& names(BarElement e) { return elementNames[size_t(e)]; }
const StateNames& names(PowerState s) { return stateNames[size_t(s)]; }

} // namespace

std::string_view rawValue(BarElement e) { return names(e).raw; }
std::string_view title(BarElement e) { return names(e).title; }
std::string_view explanation(BarElement e) { return names(e).explanation; }
std::optional<BarElement> barElement(std::string_view raw) {
    for (const auto& n : elementNames)
        if (n.raw == raw) return n.element;
    return std::nullopt;
}

std::string_view rawValue(PowerState s) { return names(s).raw; }
std::string_view title(PowerState s) { return names(s).title; }
std::string_view explanation(PowerState s) { return names(s).explanation; }
std::optional<PowerState> powerState(std::string_view raw) {
    for (const auto& n : stateNames)
        if (n.raw == raw) return n.state;
    return std::nullopt;
}

ItemComposition::ItemComposition(BarElements shared) : perState(false), states{{PowerState::draining, std::move(shared)}} {}

ItemComposition ItemComposition::eachState(BarElements charged, BarElements charging, BarElements draining,
                                           BarElements paused) {
    ItemComposition c;
    c.perState = true;
    c.states = {{PowerState::charged, std::move(charged)},
                {PowerState::charging, std::move(charging)},
                {PowerState::draining, std::move(draining)},
                {PowerState::paused, std::move(paused)}};
    return c;
}

BarElements ItemComposition::elements(PowerState state) const {
    if (perState)
        if (auto own = states.find(state); own != states.end()) return own->second;
    if (auto shared = states.find(PowerState::draining); shared != states.end()) return shared->second;
    return {BarElement::icon, BarElement::percent};
}

void ItemComposition::set(BarElements list, PowerState state) {
    states[perState ? state : PowerState::draining] = std::move(list);
}

void ItemComposition::setPerState(bool on, PowerState keeping) {
    if (on == perState) return;
    if (on) {
        const BarElements shared = elements(PowerState::draining);
        *this = eachState(shared, shared, shared, shared);
    } else {
        *this = ItemComposition(elements(keeping));
    }
}

std::string ItemComposition::encode() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [state, elems] : states) {
        nlohmann::json raw = nlohmann::json::array();
        for (BarElement e : elems) raw.push_back(std::string(rawValue(e)));
        list.push_back(std::string(rawValue(state)));
        list.push_back(std::move(raw));
    }
    return nlohmann::json{{"perState", perState}, {"states", std::move(list)}}.dump();
}

std::optional<ItemComposition> ItemComposition::decode(std::string_view text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    const auto per = j.find("perState"), list = j.find("states");
    if (per == j.end() || !per->is_boolean() || list == j.end() || !list->is_array() || list->size() % 2 != 0)
        return std::nullopt;
    ItemComposition c;
    c.perState = per->get<bool>();
    for (size_t i = 0; i < list->size(); i += 2) {
        const auto& key = (*list)[i];
        const auto& elems = (*list)[i + 1];
        if (!key.is_string() || !elems.is_array()) return std::nullopt;
        const auto state = powerState(key.get<std::string>());
        if (!state) return std::nullopt;
        BarElements decoded;
        for (const auto& e : elems) {
            const auto element = e.is_string() ? barElement(e.get<std::string>()) : std::nullopt;
            if (!element) return std::nullopt;
            decoded.push_back(*element);
        }
        c.states[*state] = std::move(decoded); // a later pair wins
    }
    return c;
}

} // namespace orv
