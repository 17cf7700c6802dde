#pragma once
// Reading addresses back: a query's items, and a relative address resolved
// against a base (the sign-in return, a redirect's Location).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// A query's items in order ("a=1&b&c=" gives a with "1", b with no value,
// c with ""); names and values percent-decoded with "+" read as a space. An
// item whose value holds a bad escape comes back with no value.
struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};
std::vector<QueryItem> queryItems(std::string_view query);

// `reference` (absolute, or relative: "//host/x", "/x", "x", "../x", "?q",
// "#f", "") resolved against the absolute address `base`, dot segments
// removed (RFC 3986, section 5). Nothing when `base` is not absolute.
std::optional<std::string> resolved(std::string_view base, std::string_view reference);

} // namespace platform::net
