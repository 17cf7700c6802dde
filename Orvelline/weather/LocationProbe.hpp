#pragma once
// "--location-probe <file>": asks for when-in-use location permission and
// records, one time-stamped line at a time, what the system reported: the
// bundle and its usage text, the Location Services switch, the status before
// the request, every change, and the status once a second until it is
// decided or 25 seconds have passed. Each line rewrites the whole file (the
// path as given, relative to the working directory; never through a link,
// never into a folder it would have to make). Nothing goes to standard
// output.
#include <string>

namespace orv::LocationProbe {

// Turns the main loop until the probe is done; the process then ends with
// the 0 this returns.
int run(const std::string& out);

} // namespace orv::LocationProbe
