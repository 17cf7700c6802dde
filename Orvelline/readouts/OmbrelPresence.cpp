#include "Orvelline/readouts/OmbrelPresence.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::OmbrelPresence {

std::string path() {
    if (const char* set = std::getenv(pathVariable)) return set;
    return platform::fs::home() + "/Library/Application Support/OmbrelDesktop/viewer-presence.json";
}

int viewers(const std::optional<std::string>& bytes, double now) {
    if (!bytes) return 0;
    const auto j = nlohmann::json::parse(*bytes, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return 0;
    const auto count = j.find("viewers"), stamp = j.find("updated_unix");
    if (count == j.end() || !count->is_number() || stamp == j.end() || !stamp->is_number()) return 0;
    const double age = now - stamp->get<double>();
    if (!(age >= -5 && age <= 10)) return 0;
    // Another app writes the file: a count beyond any int is held at its
    // largest, never converted out of range.
    const double n = count->get<double>();
    if (!std::isfinite(n) || n <= 0) return 0;
    return n >= double(INT_MAX) ? INT_MAX : int(n);
}

int viewers() {
    const auto read = platform::fs::readOwnFile(path(), maxFileBytes);
    return viewers(read.ok() ? std::optional(read.bytes) : std::nullopt, platform::Clock::wall());
}

void selfTest(const Check& check) {
    constexpr double t = 1'780'000'000;
    auto file = [](int n, double stamp) {
        return "{\"viewers\":" + std::to_string(n) + ",\"updated_unix\":" + std::to_string(int64_t(stamp)) + "}";
    };
    check(viewers(file(1, t), t + 1) == 1, "ombrel: a fresh file with one viewer reads one viewer");
    check(viewers(file(2, t - 24), t + 1) == 0,
          "ombrel: a file 25 seconds old reads no viewer (a crashed Ombrel never holds the name up)");
    check(viewers(file(0, t), t + 1) == 0 && viewers(std::string("garbage"), t + 1) == 0 && viewers(std::nullopt, t) == 0,
          "negative control: no viewers, no file, or a broken file all read zero");
}

} // namespace orv::OmbrelPresence
