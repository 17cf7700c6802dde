#include "platform/graphics/Appearance.hpp"

#include <array>
#include <mutex>

namespace platform {
namespace {

struct Known {
    std::string_view name;
    std::string_view family; // the one of aqua/darkAqua it matches, empty for none
};

constexpr std::array<Known, 6> kKnown{{
    {Appearance::aquaName, Appearance::aquaName},
    {Appearance::darkAquaName, Appearance::darkAquaName},
    {Appearance::highContrastAquaName, Appearance::aquaName},
    {Appearance::highContrastDarkAquaName, Appearance::darkAquaName},
    {Appearance::vibrantLightName, {}},
    {Appearance::vibrantDarkName, {}},
}};

const Known* find(std::string_view name) {
    for (const auto& k : kKnown)
        if (k.name == name) return &k;
    return nullptr;
}

std::mutex gDefaultMutex;
std::string gDefault{Appearance::aquaName};

thread_local std::vector<std::string> tScopes;

} // namespace

Appearance Appearance::aqua() { return Appearance(std::string(aquaName)); }
Appearance Appearance::darkAqua() { return Appearance(std::string(darkAquaName)); }

std::optional<Appearance> Appearance::named(std::string_view name) {
    if (!find(name)) return std::nullopt;
    return Appearance(std::string(name));
}

std::optional<std::string> Appearance::bestMatch(const std::vector<std::string_view>& names) const {
    const Known* k = find(name_);
    if (!k) return std::nullopt;
    // An exact name wins; otherwise the family this appearance belongs to.
    for (auto n : names)
        if (n == name_) return std::string(n);
    for (auto n : names)
        if (!k->family.empty() && n == k->family) return std::string(n);
    return std::nullopt;
}

bool Appearance::isDark() const {
    auto m = bestMatch({aquaName, darkAquaName});
    return m && *m == darkAquaName;
}

Appearance Appearance::current() {
    if (!tScopes.empty()) return Appearance(tScopes.back());
    return applicationDefault();
}

void Appearance::setApplicationDefault(const Appearance& a) {
    std::lock_guard lock(gDefaultMutex);
    gDefault = a.name_;
}

Appearance Appearance::applicationDefault() {
    std::lock_guard lock(gDefaultMutex);
    return Appearance(gDefault);
}

Appearance::Scope::Scope(const Appearance& a) { tScopes.push_back(a.name_); }
Appearance::Scope::~Scope() { tScopes.pop_back(); }

} // namespace platform
