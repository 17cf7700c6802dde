#pragma once
// Points the process-wide support folder at the test's own HOME.
#include "Orvelline/app/ProcessValues.hpp"

namespace orvtest {

inline void useScratchSupportDir() { orv::fixProcessValues(); }

} // namespace orvtest
