#include "Orvelline/bluetooth/BrevantoBluetooth.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/ui/Workspace.hpp"

namespace orv::BrevantoBluetooth {
namespace {

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

std::string percentEncoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c) && c < 0x80) out += ch;
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

} // namespace

std::optional<std::string> url(const std::string& verb, const std::optional<std::string>& address,
                               const std::optional<std::string>& name, std::optional<bool> on) {
    std::vector<std::pair<std::string, std::string>> items = {{"do", verb}};
    if (address) {
        std::string spelled = *address;
        std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                       [](char c) { return c == ':' ? '-' : char(std::tolower(static_cast<unsigned char>(c))); });
        items.emplace_back("address", spelled);
    }
    if (name) items.emplace_back("name", *name);
    if (on) items.emplace_back("on", *on ? "1" : "0");
    std::string link = "sallowmere://bluetooth?";
    for (size_t i = 0; i < items.size(); ++i)
        link += (i ? "&" : "") + percentEncoded(items[i].first) + "=" + percentEncoded(items[i].second);
    return link;
}

bool isInstalled() {
    const auto link = url("power");
    return link && platform::ui::Workspace::urlForApplicationToOpen(*link).has_value();
}

} // namespace orv::BrevantoBluetooth
