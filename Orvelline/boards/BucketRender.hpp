#pragma once
// The board renderer of the command line: the board panel filled with eight
// fixed sample tiles, drawn once light and once dark into bucket-light.png
// and bucket-dark.png, each judged not blank by its colour count beside a
// negative control that an empty view captures as blank.
#include <string>
#include <vector>

#include "Orvelline/boards/BucketModel.hpp"

namespace orv::BucketRender {

// The folder used when none is given: the temporary folder's "orvelline-bucket".
std::string defaultFolder();
// The eight sample tiles the render draws.
std::vector<BucketTile> fixtures();
// Main thread. Prints one PASS or FAIL line per check (a file it could not
// write is a FAIL too) and returns 0 when every check passed, else 1.
int run(const std::string& folder);

} // namespace orv::BucketRender
