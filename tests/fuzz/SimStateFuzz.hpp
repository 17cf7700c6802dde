#pragma once
// Shared by the targets for the simulated Mac's own state files: the file is
// written as the input and read through the facility's public calls.
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {

// `name` in the simulated Mac's folder holds `input`, announced to readers as
// another process's write would be; `read()` then reads it and `problem()`
// says what it met. The reader takes the file as it stands or moves it aside
// whole with a sentence, and never takes what the bounded JSON reader
// refuses (too large, too deep, not JSON); a change written after either is
// stored and read back.
template <class Read, class Problem, class Change>
void checkStateFile(const std::string& name, const std::string& input, Read read, Problem problem, Change change) {
    namespace fs = platform::fs;
    const std::string root = fs::simmacRoot();
    const std::string path = fs::join(root, name);
    (void)fs::makeDirs(root, 0700);
    (void)fs::writeAtomic(path, input);
    platform::simstate::bumpGeneration(root, name);
    read();
    std::vector<std::string> copies;
    for (const auto& n : fs::listNames(root)) {
        if (n.rfind(name + ".damaged-", 0) != 0) continue;
        copies.push_back(fs::readFile(fs::join(root, n)).value_or(""));
        fs::removeFile(fs::join(root, n));
    }
    if (copies.empty()) {
        require(fs::readFile(path) == input, name + ": a file taken as read was changed", input);
        require(platform::jsonio::parseJson(input).value.has_value(),
                name + ": a file the bounded reader refuses was taken", input);
    } else {
        require(copies.size() == 1 && copies[0] == input, name + ": a refused file was not kept aside whole", input);
        require(!problem().empty(), name + ": a refused file without a sentence", input);
    }
    require(change(), name + ": a change after the read was not stored: " + problem(), input);
    const auto stored = fs::readFile(path);
    require(stored && platform::jsonio::parseJson(*stored).value.has_value(),
            name + ": a stored change is not readable", input);
    fs::removeFile(path);
}

} // namespace orvfuzz
