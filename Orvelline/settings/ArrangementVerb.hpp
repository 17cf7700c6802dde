#pragma once
// The running app's side of the arrangement verb: it renders the
// Arrangement pane light and dark into PNG files in a folder, or answers with
// the pane's reading of the bar as JSON. The bar is walked off the main
// thread; the pane is built and drawn on it. Main thread.
#include <optional>
#include <string>

#include "Orvelline/profiles/Personas.hpp"

namespace orv::ArrangementVerb {

const std::string& requestName(); // the bundle id + ".arrangement"
const std::string& replyName();

inline constexpr const char* notMeasured =
    "NOT MEASURED: the bar could not be read (Accessibility, or a walk that did not finish).";
inline constexpr double canvasWidth = 640, canvasHeight = 4000;

struct Outcome {
    std::string summary;
    bool landed = false;
};

// Registers the handler once; later calls do nothing.
void arm();
bool isArmed();

// arrangement-light.png and arrangement-dark.png in `folder`, which must be
// absolute and not a link; it is made when missing.
Outcome render(const std::string& folder);
// The reading as sorted, pretty JSON; `report()` reads the bar itself.
Outcome report();
Outcome report(const std::optional<Personas::Inventory>& inventory);

} // namespace orv::ArrangementVerb
