#pragma once
// The command line's arrangement reports and actions: the stored-positions
// report, the keeper's status, a capture and a restore; the import of
// another menu-bar manager's arrangement as the plan.
#include <vector>
#include <string>

namespace orv::ArrangementCommands {

int report();
int status();
int save();
int restore(bool now);
int importProfile();

} // namespace orv::ArrangementCommands
