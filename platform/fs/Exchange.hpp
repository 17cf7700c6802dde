#pragma once
// Two paths swapped in one step.
#include <string>

namespace platform::fs {

// Swaps what two existing paths name in one step, so each always names a
// whole item (the Mac's renamex_np with RENAME_SWAP). Unsupported: the file
// system has no such step.
enum class Exchange { Done, Unsupported, Failed };
Exchange exchange(const std::string& a, const std::string& b);

} // namespace platform::fs
