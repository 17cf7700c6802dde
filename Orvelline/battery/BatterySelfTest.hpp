#pragma once
// `--battery-selftest`: the battery area's checks on fixed fixtures, one
// PASS or FAIL line each, information lines indented five spaces, then an
// empty line and "ALL CHECKS PASSED" or the count of failures. It never
// writes the person's saved settings: what a check needs goes into the
// volatile argument domain, and the previous one is put back on every path.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::BatterySelfTest {

// A pass flag and a label; a failure counts once in the run's total.
using Check = std::function<void(bool ok, const std::string& label)>;

// 0 when every check passed, 1 otherwise. `live` adds the live cross-checks.
int run(bool live);

// The live cross-checks against the system's own tools; false when the run
// must stop (no internal battery). The probe guard runs in every run.
bool liveChecks(const Check& check);
void probeGuard(const Check& check);

// Tool output readers of the live checks: a tool's standard output (none
// when it cannot start or the output is not UTF-8); the first "<digits>%"
// of `pmset -g batt`; a whole number after the last ":" of the first line
// holding `key`, with "%" signs removed.
std::optional<std::string> shell(const std::string& path, const std::vector<std::string>& arguments);
std::optional<int> percentIn(const std::string& pmsetOutput);
std::optional<int> pmsetPercent();
std::optional<int> grab(const std::string& output, const std::string& key);
struct PowerReport {
    std::optional<int> stateOfCharge, cycleCount, maximumCapacity;
};
PowerReport systemProfilerPower();

// Neighbours' self tests that higher libraries register at wiring, run by
// name in their group; a name nobody registered prints its LEFT OUT line.
// Answers the entry it replaced (empty when none), so a test can put it back.
std::function<void(const Check&)> registerNeighbour(const std::string& name,
                                                    std::function<void(const Check&)> selfTest);
void unregisterNeighbour(const std::string& name);

// The entries of the app's saved defaults whose key begins with "battery".
platform::ValueDict batteryKeys();

// Runs `body` with `values` laid over the current argument domain, and puts
// the previous argument domain back however `body` ends.
void withArgumentDomain(const platform::ValueDict& values, const std::function<void()>& body);

// Pixel instruments, on the image's TIFF representation (scale 2); a pixel
// is ink when its alpha is above 0.35. Each gives -1 (or an empty list)
// when it cannot measure.
int ink(const platform::Image& image);
// The vertical offset, in points, of the centre of the inked rows (alpha
// above 0.15) from the image's centre; negative means raised.
std::optional<double> inkOffset(const platform::Image& image);
// Its fixture: a black 25 by 12 rectangle at x 2, y 5 + raise in 29 by 22.
platform::Image slab(double raisedBy);
// Pixels whose alpha differs by more than 0.35; -1 when the sizes differ.
int differingPixels(const platform::Image& a, const platform::Image& b);
// Every pixel's alpha, row by row, drawn at 4 times the point size.
std::vector<double> alpha(const platform::Image& image);
// The share of the bolt's core (where "bolt.fill" alone is above 0.95) whose
// alpha flips by more than 0.5 between the charging and the idle glyph.
double boltContrast(int percent, platform::Size size);

} // namespace orv::BatterySelfTest
