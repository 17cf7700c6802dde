#pragma once
// Which executable answers a macOS tool path.
//
// Tools Linux has and that behave the same (pgrep, kill, sleep, id, awk,
// find, sh) run for real; every other tool the product uses maps to
// $ORV_SIMMAC/bin/<name>, the simulated Mac's stand-in. Tests may map any
// path to a fixture script. Paths not in the table run as they are.
//
// Threads: any thread may resolve or map; one mutex guards both tables.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ToolResolution {
    std::string executable; // what to run
    bool mapped = false;    // the path was a tool of the table
    std::string missing;    // non-empty: why the tool cannot run (no stand-in)
};

class ToolTable {
public:
    static ToolTable& shared();
    ToolTable(); // the built-in table

    ToolResolution resolve(const std::string& path) const;

    // Maps `macPath` to an executable (tests: a fixture script).
    void map(const std::string& macPath, const std::string& executable);
    // Back to the built-in mapping (or none).
    void unmap(const std::string& macPath);
    void resetForTests();

    // The shell's search path for "/bin/sh -c": $ORV_SIMMAC/bin:/usr/bin:/bin.
    static std::string shellPath();
    // The copy of `script` that runs: each absolute tool path of the table
    // (as a whole word) replaced by its executable. Absent, with `error` set,
    // when a replacement would not survive the shell's word splitting.
    std::optional<std::string> rewriteScript(const std::string& script, std::string* error = nullptr) const;

    // The simulated Mac's stand-in folder, $ORV_SIMMAC/bin.
    static std::string standInFolder();

private:
    struct Entry {
        std::string executable; // empty: the stand-in $ORV_SIMMAC/bin/<standInName>
        std::string standInName;
    };
    std::optional<Entry> entryFor(const std::string& path) const;
    ToolResolution resolveEntry(const Entry& entry) const;

    mutable std::mutex mutex_;
    std::map<std::string, Entry> builtIn_;
    std::map<std::string, std::string> overrides_;
};

} // namespace platform
