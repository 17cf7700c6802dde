#pragma once
// A double as the platform prints it: its shortest round trip, with ".0"
// for whole values ("0.001", "20.0", "-1.0").
#include <charconv>
#include <string>

namespace orv {

inline std::string doubleDescription(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

} // namespace orv
