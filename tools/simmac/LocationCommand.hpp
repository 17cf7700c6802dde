#pragma once
// The Mac's location on the simulated Mac, from a shell.
#include <string>
#include <vector>

namespace simmac {

// location [services on|off | fix <lat> <lon> | fail <code> | prompt rule|silent
//   | status restricted|when-in-use|normal <client> | geocode <text> | reverse <lat> <lon>]
int locationCommand(std::vector<std::string>& args);

} // namespace simmac
