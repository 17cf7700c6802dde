#pragma once
// A catalogue of looks (divider marks, divider colours, toggle buttons) with
// the person's choice stored by id in the standard defaults: the first entry
// stands in for an id that is unknown or absent. Main thread only, as the
// defaults of the looks are.
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Defaults.hpp"

namespace orv::StoredChoice {

template <class Look>
std::optional<Look> find(const std::vector<Look>& catalogue, const std::string& id) {
    for (const Look& l : catalogue)
        if (l.id == id) return l;
    return std::nullopt;
}

// The stored choice, read anew each time.
template <class Look>
Look current(const std::vector<Look>& catalogue, const char* key) {
    const auto stored = platform::Defaults::standard().getString(key);
    return find(catalogue, stored.value_or("")).value_or(catalogue.front());
}

inline void choose(const char* key, const std::string& id) {
    platform::Defaults::standard().set(key, platform::Value(id));
}

} // namespace orv::StoredChoice
