#pragma once
// The weather item's watch on the overflow: the identifiers of the app's own
// items that each landed census walk found, kept for the weather item to
// tell whether macOS moved it into its overflow.
#include <string>
#include <vector>

namespace orv::WeatherOverflow {

// Main thread: the identifiers (autosave names) of the app's own items that
// the last census walk found, in walk order.
void note(const std::vector<std::string>& ownIdentifiers);
// The list of the last note; empty before the first.
const std::vector<std::string>& lastOwnIdentifiers();

} // namespace orv::WeatherOverflow
