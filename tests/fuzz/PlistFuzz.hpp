#pragma once
// Shared by the binary and XML property-list targets: the decoder, and the
// preferences file that holds the bytes (parsed, or moved aside and said so).
#include <string>

#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {

inline std::string samplePlistValueXml() {
    using platform::Value;
    using platform::ValueArray;
    using platform::ValueDict;
    ValueDict d{{"name", Value("Orvelline")},
                {"count", Value::numberInt(9223372036854775807LL)},
                {"ratio", Value::numberReal(0.5)},
                {"on", Value(true)},
                {"when", Value::date(1.7e9)},
                {"blob", Value::data(std::string("\0\1\2", 3))},
                {"list", Value(ValueArray{Value::numberInt(1), Value("two"), Value(ValueDict{{"x", Value(false)}})})}};
    return platform::plist::encodeXml(Value(d));
}

inline void checkPlist(const std::string& input) {
    std::string why;
    auto v = platform::plist::decode(input, &why);
    require(v.has_value() || !why.empty(), "a refused property list without a sentence", input);
    if (v) {
        // What was read can be written and read again.
        auto again = platform::plist::decode(platform::plist::encodeBinary(*v));
        require(again.has_value(), "a decoded value does not survive a round trip", input);
    }

    // As a preferences file: read, or moved aside with a sentence; never both lost.
    const std::string path = platform::fs::home() + "/Library/Preferences/app.zentrova.fuzz.plist";
    (void)platform::fs::writeAtomic(path, input);
    platform::defaults::DomainFile file(path);
    const auto dict = file.read();
    const bool kept = platform::fs::exists(path);
    if (v && v->asDictionary()) {
        require(kept, "a readable preferences file was moved aside", input);
    } else {
        require(dict.empty(), "a damaged preferences file read as keys", input);
        require(!kept && !file.lastError().empty(), "a damaged preferences file was not moved aside with a sentence",
                input);
    }
    for (const auto& name : platform::fs::listNames(platform::fs::dirName(path)))
        platform::fs::removeFile(platform::fs::join(platform::fs::dirName(path), name));
}

} // namespace orvfuzz
