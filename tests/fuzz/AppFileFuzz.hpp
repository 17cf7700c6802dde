#pragma once
// Shared by the targets for the app's own files in the support folder.
#include <string>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {

inline void useScratchSupport() {
    useScratchHome();
    orv::fixProcessValues();
}

// The copies a damaged `name` was moved aside to, removed as they are read.
inline std::vector<std::string> takeDamagedCopies(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& n : platform::fs::listNames(orv::SUPPORT_DIR)) {
        if (n.rfind(name + ".damaged-", 0) != 0) continue;
        const std::string path = platform::fs::join(orv::SUPPORT_DIR, n);
        if (platform::fs::isDirectory(path)) platform::fs::removeTree(path);
        else out.push_back(platform::fs::readFile(path).value_or(""));
        platform::fs::removeFile(path);
    }
    return out;
}

} // namespace orvfuzz
