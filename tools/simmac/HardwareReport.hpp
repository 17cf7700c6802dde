#pragma once
// `system_profiler -json SPHardwareDataType`: the Mac's name, model and chip.
#include <string>

namespace simmac {

// The report's JSON text.
std::string hardwareReport();

} // namespace simmac
