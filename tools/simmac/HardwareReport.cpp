#include "tools/simmac/HardwareReport.hpp"

#include <nlohmann/json.hpp>

#include "platform/hardware/HostFacts.hpp"

namespace simmac {

std::string hardwareReport() {
    namespace hf = platform::host;
    // System Information knows the Mac's name even where the device tree
    // publishes none (or a blank one).
    std::string name = hf::deviceTreeProductName().value_or("");
    const auto first = name.find_first_not_of(std::string(" \t\n\r\0", 5));
    const auto last = name.find_last_not_of(std::string(" \t\n\r\0", 5));
    name = first == std::string::npos ? hf::kDefaultMarketingName : name.substr(first, last - first + 1);
    nlohmann::json entry = {{"machine_name", name}};
    if (const auto model = hf::sysctlString("hw.model")) entry["machine_model"] = *model;
    if (const auto chip = hf::sysctlString("machdep.cpu.brand_string")) entry["chip_type"] = *chip;
    return nlohmann::json{{"SPHardwareDataType", nlohmann::json::array({entry})}}.dump(2) + "\n";
}

} // namespace simmac
