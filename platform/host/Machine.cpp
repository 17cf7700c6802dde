#include "platform/host/Machine.hpp"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"

namespace platform::host {

std::optional<std::string> modelIdentifier() {
    auto text = fs::readFile(fs::join(fs::simmacRoot(), "machine.json"));
    if (!text) return std::string(kDefaultModelIdentifier);
    auto machine = nlohmann::json::parse(*text, nullptr, false);
    if (machine.is_discarded() || !machine.is_object()) return std::string(kDefaultModelIdentifier);
    auto it = machine.find("model");
    if (it == machine.end()) return std::string(kDefaultModelIdentifier);
    if (!it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

bool sandboxed() {
    const char* v = std::getenv("APP_SANDBOX_CONTAINER_ID");
    return v && *v;
}

} // namespace platform::host
