#pragma once
// The fixed lists the clock's settings offer: the ready-made formats with a
// sample of each in its name, and the pieces a format is built from with the
// labels the chips and menus show. Built once, constant afterwards.
#include <string>
#include <vector>

#include "Orvelline/clock/ClockFormat.hpp"

namespace orv {

struct ClockPreset {
    std::string name;
    ClockFormat format;
};

namespace ClockPresets {
// Six, in pop-up order; the first is the clock's default format.
const std::vector<ClockPreset>& all();
// The index of the first preset whose codes equal the format's; -1 for none.
int indexOf(const ClockFormat& format);
} // namespace ClockPresets

struct ClockTokenEntry {
    std::string label;
    ClockToken token;
};

namespace ClockTokenCatalog {
// The 18 pieces offered, in menu order.
const std::vector<ClockTokenEntry>& all();
// A piece's label: the catalog's for a fixed piece (its stored code when the
// catalog lacks it); a literal quoted, "space" when blank, "(empty)" when empty.
std::string label(const ClockToken& token);
} // namespace ClockTokenCatalog

} // namespace orv
