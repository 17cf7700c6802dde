#pragma once
// "--remote <verb> [arguments]": the command line's side of the remote verbs.
// Checks the verb's words, makes paths absolute, calls the verb's sender with
// its time limit and ends with the sender's status (usage errors end with 2).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv::RemoteClient {

struct Plan {
    std::optional<std::string> usage; // the line to print before exiting 2
    std::function<int()> send;        // the sender call, when the words are good
};

// `words`: the verb and the arguments after it; `cwd` joins relative paths
// (empty: the current folder cannot be read, and a relative path is refused).
Plan plan(const std::vector<std::string>& words, const std::string& cwd);
// A path not beginning with "/" becomes cwd + "/" + path; others are unchanged.
std::string absolute(const std::string& path, const std::string& cwd);

// Every process argument (element 0 the executable): the words after the
// first "--remote". Prints and returns the exit status.
int run(const std::vector<std::string>& args);

inline constexpr const char* knownVerbs =
    "known: place-divider, collapse, expand, reseat, restore-layout, render-layout <png>, render-row <png> [row2], "
    "arrangement, render-pane <folder>, census, combined on|off, module <name> on|off, readouts, wifi-hero, "
    "wifi-show-name, wifi-switch-band, bluetooth, bluetooth-device connect|disconnect <device>";

} // namespace orv::RemoteClient
