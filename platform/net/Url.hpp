#pragma once
// Absolute addresses as the product reads them out of text it was given:
// scheme, user information, host, port, path, query and fragment, split
// without resolving anything. Only the forms the product acts on are read
// ("scheme://authority/path", and "scheme:rest" for mailto and the like).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

struct Url {
    std::string scheme;   // lower case
    std::string userInfo; // before "@" in the authority; empty when none
    bool hasUserInfo = false;
    std::string host;     // as written (brackets of an IPv6 literal removed)
    std::string port;     // digits, empty when none
    std::string path;     // from the first "/" after the authority ("" when none)
    std::string query;    // after "?", without it
    std::string fragment; // after "#", without it
    bool hasAuthority = false;
    std::string absoluteString; // the text the address was read from, trimmed

    // Nothing for text that is not one absolute address: no scheme, a
    // character that may not stand in an address (white space, controls,
    // quotes, angle brackets), a malformed port or an empty host after "//".
    static std::optional<Url> parse(std::string_view text);

    // The host in lower case.
    std::string lowerHost() const;
    // An https (or http) address with a host and no user information: the
    // only kind the product opens from text it did not write itself.
    bool isPlainWebAddress() const;
};

// A query item's name or value percent-encoded: every byte but the
// unreserved ones (letters, digits, "-", ".", "_", "~") becomes "%XX".
std::string queryEncoded(std::string_view text);
// Text for the query part of an address as a whole: what may stand in a
// query stays ("()", "&", "=", "/", "?" among them), everything else, the
// space included, becomes "%XX".
std::string queryAllowedEncoded(std::string_view text);
// One path segment: "/" and "?" become "%2F" and "%3F".
std::string pathSegmentEncoded(std::string_view text);
// "a=1&b=x%20y" from items in order, names and values encoded.
std::string queryString(const std::vector<std::pair<std::string, std::string>>& items);
// The decoded value of the first item called `name` in a query ("a=1&b=2");
// "+" stays "+". Nothing when no item has that name or its value is not
// validly encoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

} // namespace platform::net
