#pragma once
// The guard of the main stage: the app's own controls (logo, toggle) must not
// sit behind a curtain, where a collapse swallows them.
#include <map>
#include <string>
#include <vector>

namespace orv::StageGuard {

// The curtain's rank is the lowest seat of the two dividers present. The
// controls seated above it (behind a divider), logo first; empty when
// neither divider has a seat.
std::vector<std::string> swallowedControls(const std::map<std::string, double>& seats);
// The controls seated exactly at the rank.
std::vector<std::string> tiedControls(const std::map<std::string, double>& seats);

} // namespace orv::StageGuard
