#pragma once
// Points the process-wide support folder at the test's own HOME.
#include "Orvelline/app/Entry.hpp"

namespace orvtest {

inline void useScratchSupportDir() { orv::fixProcessValues(); }

} // namespace orvtest
