#include "Orvelline/restore/StageGuard.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "Orvelline/barstate/OwnItemNames.hpp"

namespace orv::StageGuard {
namespace {

std::vector<std::string> controlsWhere(const std::map<std::string, double>& seats,
                                       const std::function<bool(double seat, double rank)>& test) {
    std::optional<double> rank;
    for (const char* divider : {OwnItems::separatorName, OwnItems::separator2Name})
        if (auto it = seats.find(divider); it != seats.end()) rank = rank ? std::min(*rank, it->second) : it->second;
    std::vector<std::string> out;
    if (!rank) return out;
    for (const char* control : {OwnItems::logoName, OwnItems::toggleName})
        if (auto it = seats.find(control); it != seats.end() && test(it->second, *rank)) out.push_back(control);
    return out;
}

} // namespace

std::vector<std::string> swallowedControls(const std::map<std::string, double>& seats) {
    return controlsWhere(seats, [](double seat, double rank) { return seat > rank; });
}

std::vector<std::string> tiedControls(const std::map<std::string, double>& seats) {
    return controlsWhere(seats, [](double seat, double rank) { return seat == rank; });
}

} // namespace orv::StageGuard
