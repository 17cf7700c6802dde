#pragma once
// Links in natural text (notes, location lines): addresses with a scheme
// ("https://…", "http://…", any "scheme://…"), "www." names and bare host
// names followed by a path, in order of appearance. Trailing sentence
// punctuation and unbalanced closing brackets are not part of a link.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/net/Url.hpp"

namespace platform::net {

struct DetectedLink {
    size_t offset = 0; // byte range in the text
    size_t length = 0;
    Url url;           // "www." and bare names read as http addresses
};

std::vector<DetectedLink> detectLinks(std::string_view text);

} // namespace platform::net
