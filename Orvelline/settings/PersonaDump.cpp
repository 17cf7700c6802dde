#include "Orvelline/settings/PersonaDump.hpp"

#include <cstdio>

#include "Orvelline/foundation/WholeNumber.hpp"
#include "Orvelline/profiles/ClusterGuesses.hpp"
#include "Orvelline/settings/panes/PersonaBarPreview.hpp"

namespace orv::PersonaDump {

namespace {

// Bytes of the UTF-8 sequence that starts with `lead`.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

std::string reasonText(const PlannedIcon::Why& why) {
    if (why.kind == PlannedIcon::Why::Kind::duplicate) return "duplicate(of: \"" + why.of + "\")";
    return whyName(why.kind);
}

} // namespace

std::string fitted(const std::string& name, size_t width) {
    size_t at = 0, chars = 0;
    while (at < name.size() && chars < width) {
        at = std::min(name.size(), at + sequenceLength(static_cast<unsigned char>(name[at])));
        ++chars;
    }
    return name.substr(0, at) + std::string(width - chars, ' ');
}

std::string text(const std::optional<Personas::Inventory>& inventory) {
    if (!inventory) return "NOT MEASURED: the bar could not be read (Accessibility, or a walk that did not finish)\n";
    const Personas::Inventory& inv = *inventory;
    size_t own = 0;
    for (const BarEntry& e : inv.entries) own += e.ownReadout ? 1 : 0;
    const auto notch = Personas::rightOfNotch();
    std::string out = std::to_string(inv.entries.size()) + " icons, " + std::to_string(own) +
                      " of them Orvelline's own readouts, " + std::to_string(inv.keptHidden.size()) +
                      " kept always hidden, pinned width " + wholeText(inv.pinnedWidth) + "pt, " +
                      "laptop screen now: " + (Personas::onLaptopScreen() ? "true" : "false") +
                      ", room right of the notch: " + (notch ? wholeText(*notch) + "pt" : "never measured") + "\n";
    for (const BarEntry& e : inv.entries)
        out += std::string("  ") + (e.ownReadout ? "own " : "    ") + fitted(e.name, 22) + " " + wholeText(e.width) +
               "pt  " + e.key + "\n";

    const auto guesses = ClusterGuesses::load();
    for (const Persona& persona : Persona::builtIns()) {
        if (!persona.automatic) continue;
        for (const bool laptop : {false, true}) {
            const PersonaPlan plan = PersonaPlanner::plan(persona, inv.entries, Personas::variant(laptop, inv.pinnedWidth),
                                                          inv.keptHidden, inv.keptBehind, guesses);
            const auto hidden = plan.hidden();
            out += "\n" + persona.name + ", " + (laptop ? "laptop" : "desk") + ": " +
                   std::to_string(plan.shown().size()) + " shown, " + std::to_string(hidden.size()) + " hidden, " +
                   wholeText(plan.width) + "pt\n";
            out += "  " + PersonaBarPreview::describe(plan) + "\n";
            if (hidden.empty()) continue;
            out += "  behind the curtain: ";
            for (size_t i = 0; i < hidden.size(); ++i)
                out += (i ? ", " : "") + hidden[i].entry.name + " (" + reasonText(hidden[i].why) + ")";
            out += "\n";
        }
    }
    return out;
}

int32_t run() {
    const auto inventory = Personas::inventory();
    std::fputs(text(inventory).c_str(), stdout);
    std::fflush(stdout);
    return inventory ? 0 : 2;
}

} // namespace orv::PersonaDump
