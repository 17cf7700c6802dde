#pragma once
// The command-line self test of the dropdown panels and their presenter: the
// press rule, where a panel hangs across displays, which windows cover an
// open panel, the meeting-link finder and the seats of the app's own items.
// One line per check, a verdict line, and the exit code.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

namespace orv::PanelsSelfTest {

// The seats of the own items live with the bar, which the app wires in.
struct SeatProbes {
    using Seats = std::map<std::string, double>;
    std::function<Seats(const Seats& current, const Seats& snapshot)> eatenSeats;
    // Phases by name: "snapshot", "teardown", "restore", "create".
    std::function<bool(const std::vector<std::string>& phases)> restoreIsLoadBearing;
    std::vector<std::string> rebuildPhaseOrder;
    // Runs the real rebuild around the two steps, on seats private to the run.
    std::function<void(const std::function<void()>& teardown, const std::function<void()>& create)>
        rebuildPreservingSeats;
    std::function<std::optional<double>(const std::string& name, std::optional<double> current,
                                        std::optional<double> snapshot, double anchor)>
        seatToSeed;
    double defaultSeparatorPosition = 908;
};

// The hook the app fills; without it the seat group is reported as left out.
std::function<std::optional<SeatProbes>()>& seatProbes();

int run();

// Groups whose subjects live in higher libraries, registered by name at
// wiring and run in their places: "weather" and "metrics" (the panels and
// their checks), "battery panel", "battery history", and the drawings
// "weather drawings", "battery drawing", "metrics drawing". A name nobody
// registered prints the run's LEFT OUT line.
using Check = std::function<void(const std::string& label, bool ok)>;
using Group = std::function<void(const Check&)>;
// Both answer the group registered under the name before (empty when none).
Group registerGroup(const std::string& name, Group group);
Group unregisterGroup(const std::string& name);

// ---- The view probes every group shares ----------------------------------------
namespace probes {
using Labels = std::vector<platform::ui::TextField*>;
std::vector<std::string> texts(platform::ui::View& view);
Labels labels(platform::ui::View& view);
Labels drawn(platform::ui::View& view); // the "device-name" lines
bool fits(const platform::ui::TextField& label);
bool whole(const Labels& labels);
// The texts the view draws shorter than they are (an ellipsis, or lines
// dropped), each quoted with the room it needs and has, as the label draws:
// its whole text in its font against its frame less the text inset. Fields
// a person types into, hidden labels and those marked Panel::mayShortenId
// are left out.
std::vector<std::string> clipped(platform::ui::View& view);
// One check line: "<name>: no value or hero text is cut", failing with each
// cut text named.
void checkNothingCut(platform::ui::View& view, const std::string& name, const Check& check);
// Of the texts drawn cut with an ellipsis while the view was drawn (a
// platform::text::EllipsisRecord's), those the product wrote whole: a
// device's name and a field a person types into are left out.
std::vector<std::string> cutWhenDrawn(platform::ui::View& view, const std::vector<std::string>& drawnCut);
// One check line: "<name>: no text is drawn cut with an ellipsis", failing
// with each such text named.
void checkNothingDrawnCut(platform::ui::View& view, const std::string& name, const std::vector<std::string>& drawnCut,
                          const Check& check);
bool clearOfNumber(platform::ui::View& view, const Labels& names);
std::string plain(const std::string& text);
int distinctColors(const platform::Bitmap& bitmap);
// Draws the view, checks it holds at least `minColors` distinct colours and
// that no text is cut (checkNothingCut, checkNothingDrawnCut), and writes it as "<name>.png" to
// renderFolder(); a view with no bitmap, or a picture that could not be
// written, prints a FAIL line through `check`.
void rasterise(platform::ui::View& view, const std::string& name, const Check& check, int minColors = 8);
// The temporary folder followed by "orvelline-panels/".
std::string renderFolder();
} // namespace probes

} // namespace orv::PanelsSelfTest
