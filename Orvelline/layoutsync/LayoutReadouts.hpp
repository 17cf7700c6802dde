#pragma once
// The app's own readouts brought onto the Main Stage and seated beside its
// button in the followed order, the curtain opened for it and closed again.
// Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/layoutsync/LayoutRealize.hpp"

namespace orv::LayoutSync {

void bringReadoutsOnStage(const std::vector<std::string>& target, const std::string& from,
                          const std::optional<std::vector<BarItem>>& items, std::function<void()> done);
void seatReadoutsLeftOfButton(const std::vector<std::string>& keys, const std::vector<std::string>& target,
                              const std::string& source, std::function<void()> then);
void fixReadoutSides(const std::vector<std::string>& target, const std::string& from,
                     const std::optional<std::vector<BarItem>>& items, std::function<void()> then);
double seatBetween(double a, double b);
double clearOfControls(double x, std::optional<double> divider, const std::vector<double>& controls);
bool readoutOnStage(const std::string& name);
// Takes out of `keys` the app's readouts the seat store keeps where they
// are: those standing aside, and, for a move that would bring them into view
// (`intoVisible`), any while the logo needs its room beside the notch. Returns
// them, each with why, for the log ("orvelline.metrics stands aside for the
// logo's room").
std::vector<std::string> keptWhereSeated(std::vector<std::string>& keys, bool intoVisible);

} // namespace orv::LayoutSync
