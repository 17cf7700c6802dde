#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
namespace {
std::string scratch;
}

void useScratchHome() {
    if (!scratch.empty()) return;
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/orv-fuzz.XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    scratch = tmpl;
    const std::string home = scratch + "/home", simmac = scratch + "/simmac", tmp = scratch + "/tmp";
    platform::fs::makeDirs(home, 0700);
    platform::fs::makeDirs(tmp, 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ORV_SIMMAC", simmac.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    std::atexit([] { platform::fs::removeTree(scratch); });
}

} // namespace orvfuzz
