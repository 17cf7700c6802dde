#pragma once
// The command line's arrangement reports and actions: the stored-positions
// report, the keeper's status, a capture and a restore.
#include <vector>
#include <string>

namespace orv::ArrangementCommands {

int report();
int status();
int save();
int restore(bool now);

} // namespace orv::ArrangementCommands
