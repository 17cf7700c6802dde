// Test main: a fresh HOME, ORV_SIMMAC and TMPDIR for this process, removed
// when every test passed (kept for inspection after a failure).
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orvtest {
std::string gScratch;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string root = ORV_TEST_SCRATCH_ROOT;
    platform::fs::makeDirs(root, 0700);
    std::string tmpl = root + "/t.XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 125;
    orvtest::gScratch = tmpl;
    const std::string home = tmpl + "/home", simmac = tmpl + "/simmac", tmp = tmpl + "/tmp";
    platform::fs::makeDirs(home, 0700);
    platform::fs::makeDirs(tmp, 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ORV_SIMMAC", simmac.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Test processes stand for the app outside its bundle.
    platform::host::setFallbackBundleIdentifier("com.zentrova.orvelline");
    platform::MainLoop::adoptCurrentThread();
    int rc = RUN_ALL_TESTS();
    if (rc == 0) platform::fs::removeTree(tmpl);
    return rc;
}
