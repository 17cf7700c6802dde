#include <cstdio>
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

void writeSeedsWhenAsked() {
    const char* folder = std::getenv("ORV_FUZZ_WRITE_SEEDS");
    if (!folder || !*folder) return;
    const auto all = seeds();
    bool ok = true;
    for (size_t i = 0; i < all.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03zu", i);
        ok = ok && platform::fs::writeAtomic(platform::fs::join(folder, name), all[i]);
    }
    // The dictionary beside them, in the form libFuzzer's -dict reads.
    std::string dict;
    for (const auto& word : dictionary()) {
        dict += '"';
        for (const unsigned char c : word) {
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
                dict += char(c);
                continue;
            }
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            dict += escaped;
        }
        dict += "\"\n";
    }
    ok = ok && platform::fs::writeAtomic(std::string(folder) + ".dict", dict);
    if (!ok) {
        std::fprintf(stderr, "fuzz: cannot write the seeds to %s\n", folder);
        std::exit(1);
    }
    std::printf("fuzz: %zu seeds written to %s, the dictionary to %s.dict\n", all.size(), folder, folder);
    std::exit(0);
}

} // namespace orvfuzz
