#include "Orvelline/rules/RuleOverlay.hpp"

#include <map>
#include <mutex>

namespace orv::RuleOverlay {
namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<std::string, bool>& values() {
    static std::map<std::string, bool> v;
    return v;
}

} // namespace

std::optional<bool> value(const std::string& key) {
    std::lock_guard<std::mutex> held(lock());
    auto it = values().find(key);
    if (it == values().end()) return std::nullopt;
    return it->second;
}

void set(const std::string& key, std::optional<bool> v) {
    std::lock_guard<std::mutex> held(lock());
    if (v) values()[key] = *v;
    else values().erase(key);
}

bool personSet(const std::string& key) {
    std::lock_guard<std::mutex> held(lock());
    return values().erase(key) > 0;
}

void clearAll() {
    std::lock_guard<std::mutex> held(lock());
    values().clear();
}

} // namespace orv::RuleOverlay
