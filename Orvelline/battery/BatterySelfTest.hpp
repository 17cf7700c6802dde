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

// Neighbours' self tests that higher libraries register at wiring, run by
// name in their group; a name nobody registered prints its LEFT OUT line.
void registerNeighbour(const std::string& name, std::function<void(const Check&)> selfTest);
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
