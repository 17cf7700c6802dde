#include "Orvelline/permissions/BundleTwins.hpp"

#include <algorithm>
#include <filesystem>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace orv::QVBundleTwins {

namespace {

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void addOnce(std::vector<std::string>& out, const std::string& name, bool ignoringCase) {
    if (name.empty()) return;
    for (const auto& have : out)
        if (ignoringCase ? lowered(have) == lowered(name) : have == name) return;
    out.push_back(name);
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : c.string();
}

// Main thread only, as every wizard page.
bool found = false;
std::vector<std::string> foundCopies;

} // namespace

std::vector<std::string> listedNames(const std::string& bundlePath) {
    std::vector<std::string> out;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto v = platform::host::infoStringOf(bundlePath, key)) addOnce(out, *v, false);
    std::string file = std::filesystem::path(bundlePath).filename().string();
    if (file.empty()) file = std::filesystem::path(bundlePath).parent_path().filename().string();
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".app") == 0) file.resize(file.size() - 4);
    addOnce(out, file, false);
    return out;
}

std::vector<std::string> installedCopies(const std::string& running, const std::string& ownID,
                                         const std::vector<std::string>& formerIDs) {
    std::vector<std::string> out;
    const std::string self = canonical(running);
    for (const std::string& folder : {platform::fs::systemPath("/Applications"), platform::fs::home() + "/Applications"}) {
        std::error_code ec;
        std::vector<std::string> here;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string path = entry.path().string();
            if (entry.path().extension() != ".app" || canonical(path) == self) continue;
            const auto id = platform::host::infoStringOf(path, "CFBundleIdentifier");
            if (!id) continue;
            if (*id != ownID && std::find(formerIDs.begin(), formerIDs.end(), *id) == formerIDs.end()) continue;
            here.push_back(path);
        }
        std::sort(here.begin(), here.end());
        out.insert(out.end(), here.begin(), here.end());
    }
    return out;
}

std::vector<std::string> names(const std::string& differingFrom) {
    const auto bundle = platform::host::bundlePath();
    if (!found && bundle)
        foundCopies = installedCopies(*bundle, platform::host::bundleIdentifier(), {FORMER_BUNDLE_ID});
    found = true;
    std::vector<std::string> all;
    if (bundle) all = listedNames(*bundle);
    for (const auto& copy : foundCopies)
        for (const auto& n : listedNames(copy)) all.push_back(n);
    std::vector<std::string> out;
    const std::string skip = lowered(differingFrom);
    for (const auto& n : all)
        if (lowered(n) != skip) addOnce(out, n, true);
    return out;
}

void resetForTests() {
    found = false;
    foundCopies.clear();
}

} // namespace orv::QVBundleTwins
