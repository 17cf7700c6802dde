#pragma once
// Whether macOS moved the weather item into its overflow. So far: the own
// item identifiers each landed census walk found, kept for the weather item.
#include <string>
#include <vector>

namespace orv::WeatherOverflow {

// Main thread: the identifiers (autosave names) of the app's own items that
// the last census walk found, in walk order.
void note(const std::vector<std::string>& ownIdentifiers);
// The list of the last note; empty before the first.
const std::vector<std::string>& lastOwnIdentifiers();

} // namespace orv::WeatherOverflow
