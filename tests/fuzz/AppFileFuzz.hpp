#pragma once
// Shared by the targets for the app's own files in the support folder.
#include <string>

#include "Orvelline/app/Entry.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/jsonio/JsonReader.hpp"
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

// `input` written at `path` (in the support folder), then `peek()` reads it as
// any run does and `keep()` as its writer does before replacing it. A peek
// leaves the file byte for byte; the writer keeps a file it refuses aside
// whole, and one it takes stays where it is. `accepted` is whether the file's
// decoder takes the input, which it never does for text the bounded JSON
// reader refuses (too deep, too large).
template <class Peek, class Keep>
void checkOwnFile(const std::string& path, const std::string& input, bool accepted, Peek peek, Keep keep) {
    namespace fs = platform::fs;
    require(!accepted || platform::jsonio::parseJson(input).value.has_value(),
            "a file the bounded reader refuses was taken", input);
    (void)fs::makeDirs(fs::dirName(path), 0700);
    (void)fs::writeAtomic(path, input);
    peek();
    require(fs::readFile(path) == input, "a reading run moved or changed the file", input);
    keep();
    const auto copies = takeDamagedCopies(fs::baseName(path));
    if (accepted) require(copies.empty(), "a file that was taken was kept aside", input);
    else require(copies.size() == 1 && copies[0] == input, "a refused file was not kept aside whole", input);
    fs::removeFile(path);
}

// A file of strict decoding (`decode`) with its encoder (`encode`): whatever
// decodes survives a round trip, and `read()` gives what the input decodes
// to both as a command-line run reads the file and as the running app does
// (which keeps a refused file aside). `what` names the file in failures.
template <class Decode, class Encode, class Read>
void checkDecodedFile(const std::string& path, const std::string& input, const std::string& what, Decode decode,
                      Encode encode, Read read) {
    const auto decoded = decode(input);
    if (decoded) {
        const auto bytes = encode(*decoded);
        require(bytes && decode(*bytes) == decoded, what + " does not survive a round trip", input);
    }
    checkOwnFile(
        path, input, decoded.has_value(), [&] { require(read() == decoded, "a run read " + what + " otherwise", input); },
        [&] {
            orv::AccountGate::isOpen = true;
            const bool same = read() == decoded;
            orv::AccountGate::isOpen = false;
            require(same, "the app read " + what + " otherwise", input);
        });
}

} // namespace orvfuzz
