#pragma once
// What the vault's two self tests share: the check lines ("PASS  " or
// "FAIL  " and the label) with their failure count, and a scratch folder
// private to the run.
#include <cstdio>
#include <optional>
#include <string>

#include "Orvelline/foundation/ScratchSuite.hpp"
#include "platform/fs/Fs.hpp"

namespace orv::selftest {

class CheckLines {
public:
    bool operator()(bool ok, const std::string& label) {
        std::printf("%s  %s\n", ok ? "PASS" : "FAIL", label.c_str());
        std::fflush(stdout);
        if (!ok) ++failures_;
        return ok;
    }
    int failures() const { return failures_; }

private:
    int failures_ = 0;
};

// A fresh folder of a unique name, 0700, in the temporary folder; removed
// when the process ends if the test does not get to it.
inline std::optional<std::string> privateFolder(const std::string& prefix) {
    auto dir = platform::fs::makeScratchDir(prefix);
    if (dir) ScratchSuite::removeFolderAtExit(*dir);
    return dir;
}

// Removes the folder and everything in it, never following a link.
inline void removeFolder(const std::string& dir) { (void)platform::fs::removeTree(dir); }

} // namespace orv::selftest
