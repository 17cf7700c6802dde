#pragma once
// The defaults every start registers: the atlas, then the first-run import
// of another manager's arrangement, then the defaults derived from the plan
// (so an imported always-hidden list turns the second divider pair on).
#include <string>

namespace orv::LaunchDefaults {

// The running application's launch, right after the identity checks.
void registerAll();

// A command-line renderer's: the same steps over a copy of the live plan in
// a private folder of the run (removed as it ends), so the picture shows an
// adopted arrangement while the live plan stays as it was. False, with a
// sentence, when the copy could not be made.
bool registerForCommandLine(std::string* problem = nullptr);

} // namespace orv::LaunchDefaults
