#pragma once
// The facts of this Mac the device overview shows: model, chip, cores,
// memory, storage, system version, time since boot, the primary network and
// its address, and the remote-desktop viewers; with the plain-word sizes and
// durations and the rows and meters drawn from them. Every reading that
// fails leaves its field out. Read afresh on every call; main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

struct DeviceFacts {
    using Check = std::function<void(bool ok, const std::string& description)>;

    struct Meter {
        std::string label;
        double fraction = 0; // used share, unclamped
        std::string text;
    };

    std::string model = "This Mac";
    std::optional<std::string> chip;
    std::optional<std::string> cores;
    uint64_t memoryTotal = 0;
    std::optional<uint64_t> memoryUsed;
    std::optional<int64_t> storageTotal;
    std::optional<int64_t> storageFree; // available for important use
    std::string macOS;
    std::optional<double> uptime; // seconds
    std::optional<std::string> network;
    std::optional<std::string> address;
    int ombrelViewers = 0;

    static DeviceFacts read();
    static std::optional<std::string> sysctlString(const std::string& name);
    static std::optional<int64_t> sysctlInt(const std::string& name);
    // The primary IPv4 interface's display name (its BSD name when it has
    // none) and its first address.
    static std::pair<std::optional<std::string>, std::optional<std::string>> primaryNetwork();

    // Memory counts in powers of two, storage in powers of ten.
    static std::string gb(uint64_t bytes);
    static std::string storage(int64_t bytes);
    static std::string duration(double seconds);

    std::vector<std::pair<std::string, std::string>> rows() const;
    std::vector<Meter> meters() const;
    std::optional<std::string> ombrelText() const;

    static void selfTest(const Check& check);
};

} // namespace orv
