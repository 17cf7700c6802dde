#pragma once
// A number with a fixed count of decimals and a "." whatever the locale, as
// printf's "%.Nf" writes it in the C locale: the texts are compared, and a
// comma locale must never print "2,5".
#include <charconv>
#include <string>

namespace orv::wifitext {

inline std::string fixed(double v, int decimals) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

} // namespace orv::wifitext
