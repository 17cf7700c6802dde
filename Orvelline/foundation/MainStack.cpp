#include "Orvelline/foundation/MainStack.hpp"

#include <atomic>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv::MainStack {

namespace {
std::atomic<bool> gRemembered{false};
std::atomic<uint64_t> gImageBase{0};

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\n");
    return s.substr(b, e - b + 1);
}
} // namespace

void remember() {
    const bool ok = platform::sampler::rememberCurrentThread();
    gImageBase.store(platform::sampler::imageBaseOf(reinterpret_cast<const void*>(&remember)));
    gRemembered.store(ok);
}

bool ready() { return gRemembered.load() && gImageBase.load() != 0; }
uint64_t imageBase() { return gImageBase.load(); }

int capture(uint64_t* buf, int max) {
    if (!ready()) return 0;
    return platform::sampler::capture(buf, max);
}

std::vector<uint64_t> ownOffsets(const uint64_t* buf, int count) {
    std::vector<uint64_t> offsets;
    const uint64_t base = imageBase();
    for (int i = 0; i < count; ++i) {
        const uint64_t a = buf[i];
        if (a == 0) continue;
        // Only the image is asked: naming a frame reads the program's file.
        if (platform::sampler::imageBaseOf(reinterpret_cast<const void*>(a - 1)) == base) offsets.push_back(a - base);
    }
    return offsets;
}

std::vector<std::string> names(const std::vector<uint64_t>& offsets) {
    const std::string exe = platform::host::executablePath();
    if (offsets.empty() || exe.empty() || !platform::sampler::symbolizerAvailable()) return {};
    std::vector<uint64_t> addresses;
    addresses.reserve(offsets.size());
    for (uint64_t o : offsets) addresses.push_back(o + imageBase());
    std::vector<std::string> out;
    for (const auto& line : platform::sampler::symbolize(exe, imageBase(), addresses))
        if (!line.empty()) out.push_back(short_(line));
    return out;
}

std::string short_(const std::string& line) {
    static const std::string ownImage = " (in " + platform::fs::baseName(platform::host::executablePath()) + ")";
    std::string s = line;
    if (const auto at = s.find(ownImage); at != std::string::npos) s.erase(at, ownImage.size());
    replaceAll(s, "specialized ", "");
    replaceAll(s, "static ", "");
    const auto open = s.rfind('(');
    if (open != std::string::npos && !s.empty() && s.back() == ')' &&
        s.find(".cpp:", open) != std::string::npos) {
        return trim(s.substr(0, open)) + " " + s.substr(open + 1, s.size() - open - 2);
    }
    return s;
}

} // namespace orv::MainStack
