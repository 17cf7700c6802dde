#pragma once
// Shared set-up of the updater's tests: every hook, setting and override
// back to a fresh process's around each test.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/process/ChildProcess.hpp"

namespace updatertest {

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { orv::QVUpdate::testing::reset(); }
    void TearDown() override { orv::QVUpdate::testing::reset(); }
};

// The built bundle, which the build signs as a local build.
inline std::string builtBundle() { return ORV_BINARY_DIR "/Orvelline.app"; }

// Runs the simulated Mac's command line (or its tool program) as a person would.
inline platform::RunResult simmac(const std::vector<std::string>& args, bool tool = false) {
    platform::SpawnOptions o;
    o.executable = std::string(ORV_BINARY_DIR) + (tool ? "/bin/simmac-tool" : "/bin/simmac");
    o.arguments = args;
    o.err = platform::Stream::Merged;
    return platform::runProcess(o, {});
}

// A small copy of the built bundle (its Info, a stand-in executable, one
// resource), signed by the authority but not notarized, as a local build is:
// the gate's cases need no 40 MB archives.
inline std::string smallBundle(const std::string& path) {
    namespace fs = platform::fs;
    auto info = fs::readFile(builtBundle() + "/Contents/Info.plist");
    EXPECT_TRUE(info);
    EXPECT_TRUE(fs::writeAtomic(path + "/Contents/Info.plist", info.value_or(""), 0644));
    EXPECT_TRUE(fs::writeAtomic(path + "/Contents/MacOS/orvelline", "#!/bin/sh\nexit 0\n", 0755));
    EXPECT_TRUE(fs::writeAtomic(path + "/Contents/Resources/fonts.conf", "<fontconfig/>\n", 0644));
    const auto r = simmac({"codesign", "sign", path});
    EXPECT_TRUE(r.status.succeeded()) << r.output;
    return path;
}

} // namespace updatertest
