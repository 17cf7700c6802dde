#include "platform/host/UrlSchemes.hpp"

#include <cstdlib>

#include <plist/plist.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace platform::host {

std::vector<std::string> infoURLSchemes(const std::optional<std::string>& at) {
    std::vector<std::string> schemes;
    const auto bundle = at ? at : bundlePath();
    const auto bytes = bundle ? fs::readFile(*bundle + "/Contents/Info.plist") : std::nullopt;
    if (!bytes) return schemes;
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), uint32_t(bytes->size()), &root);
    if (!root) return schemes;
    plist_t types = plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "CFBundleURLTypes") : nullptr;
    if (types && plist_get_node_type(types) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(types); ++i) {
            plist_t type = plist_array_get_item(types, i);
            plist_t list =
                plist_get_node_type(type) == PLIST_DICT ? plist_dict_get_item(type, "CFBundleURLSchemes") : nullptr;
            if (!list || plist_get_node_type(list) != PLIST_ARRAY) continue;
            for (uint32_t k = 0; k < plist_array_get_size(list); ++k) {
                plist_t node = plist_array_get_item(list, k);
                if (plist_get_node_type(node) != PLIST_STRING) continue;
                char* text = nullptr;
                plist_get_string_val(node, &text);
                if (text) schemes.emplace_back(text), std::free(text);
            }
        }
    }
    plist_free(root);
    return schemes;
}

} // namespace platform::host
