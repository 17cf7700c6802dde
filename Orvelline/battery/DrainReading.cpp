#include "Orvelline/battery/DrainReading.hpp"

namespace orv {

std::optional<std::string> DrainReading::headline() const {
    if (rows.empty()) return std::nullopt;
    if (rows.front().share >= 30) return "Mostly " + rows.front().name;
    if (rows.size() >= 4) return "Many small jobs, none dominant";
    return std::nullopt;
}

} // namespace orv
