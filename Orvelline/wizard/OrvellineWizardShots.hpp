#pragma once
// The wizard drawn for people to look at: `--permission-render` checks the
// location step's rules and writes the summary and Location pages in light
// and dark; `--permission-shot` keeps a live wizard window on screen. Both
// work on a scratch copy of the wizard's defaults, so a skip pressed there
// never reaches the person's own app.
#include <string>
#include <vector>

namespace orv::QVPermissionWizard {

// 0 when every check passed, else 1.
int runRenderCLI(const std::string& folder);
// Runs the application loop until the process is ended.
int runShotCLI(const std::vector<std::string>& arguments);
// "summary" -1, "screen" 1, "done" the permission count, anything else 0.
int shotStep(const std::string& name, int count);

} // namespace orv::QVPermissionWizard
