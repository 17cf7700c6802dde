#include "platform/windowserver/Model.hpp"

#include <cstdlib>

namespace platform::ws {

std::string appKey(const AppSpec& spec) {
    if (spec.bundleId && !spec.bundleId->empty()) return *spec.bundleId;
    return spec.executablePath;
}

double itemWidth(const StatusItem& item) {
    switch (item.lengthKind) {
    case LengthKind::Fixed: return item.length < 0 ? 0 : item.length;
    case LengthKind::Square: return 22 + 2 * item.padding;
    case LengthKind::Variable: break;
    }
    return item.content + 2 * item.padding;
}

const RunningApp* State::app(int pid) const {
    for (auto& a : running)
        if (a.pid == pid) return &a;
    return nullptr;
}

RunningApp* State::app(int pid) {
    for (auto& a : running)
        if (a.pid == pid) return &a;
    return nullptr;
}

const RunningApp* State::appByKey(const std::string& key) const {
    for (auto& a : running)
        if (appKey(a.spec) == key) return &a;
    return nullptr;
}

const AppSpec* State::installedApp(const std::string& key) const {
    for (auto& a : installed)
        if (appKey(a) == key) return &a;
    return nullptr;
}

const Display* State::display(uint32_t id) const {
    for (auto& d : displays)
        if (d.id == id) return &d;
    return nullptr;
}

int State::osMajor() const { return std::atoi(osVersion.c_str()); }

} // namespace platform::ws
