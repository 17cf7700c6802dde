#pragma once
// The saved copy of other applications' stored positions for one display
// setup (its configuration id), in "arrangement-<id>.json" in the support
// folder; and the pure decisions on two readings: the difference, whether it
// is a person's drags or drift, the decision at launch and the restore plan.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/restore/BarPositions.hpp"

namespace orv {

struct Arrangement {
    std::vector<StoredPosition> positions;
    double capturedAt = 0; // seconds since 1970; whole seconds survive a save
    std::string configurationID;
    std::optional<std::string> label;

    Arrangement();
    Arrangement(std::vector<StoredPosition> positions, double capturedAt, std::string configurationID,
                std::optional<std::string> label = std::nullopt);

    bool isEmpty() const { return positions.empty(); }
    int appCount() const;
    friend bool operator==(const Arrangement&, const Arrangement&) = default;

    struct Diff {
        std::vector<StoredPosition> moved, added, removed;
        int count() const { return int(moved.size() + added.size() + removed.size()); }
        bool isEmpty() const { return count() == 0; }
        friend bool operator==(const Diff&, const Diff&) = default;
    };

    struct Verdict {
        enum class Kind { learn, drift, nothing } kind = Kind::nothing;
        int count = 0;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    struct LaunchAction {
        enum class Kind { learn, keep, capture } kind = Kind::capture;
        int count = 0;
        friend bool operator==(const LaunchAction&, const LaunchAction&) = default;
    };

    struct RestorePlan {
        std::vector<StoredPosition> controlCenter, otherApps, skipped;
        int total() const { return int(controlCenter.size() + otherApps.size()); }
        bool isEmpty() const { return total() == 0; }
        friend bool operator==(const RestorePlan&, const RestorePlan&) = default;
    };

    static constexpr int dragBurstLimit = 3;
    static constexpr const char* controlCenterDomain = "com.apple.controlcenter";

    // The folder of the files: the support folder, unless a self test lent a
    // scratch folder (absent puts the support folder back).
    static std::string folder();
    static void useFolder(const std::optional<std::string>& folder);
    // Empty for an id that is not a configuration id.
    static std::string path(const std::string& configurationID);
    static std::optional<Arrangement> load(const std::string& configurationID);
    // Nothing for an empty or malformed id; a damaged file is set aside first.
    void save() const;
    static void forget(const std::string& configurationID);
    static std::vector<std::string> storedIDs();

    static Diff diff(const std::vector<StoredPosition>& from, const std::vector<StoredPosition>& to);
    static Verdict verdict(const Diff& diff, int limit = dragBurstLimit);
    static LaunchAction launchAction(const std::optional<std::vector<StoredPosition>>& saved,
                                     const std::vector<StoredPosition>& live, int limit = dragBurstLimit);
    static RestorePlan plan(const std::vector<StoredPosition>& positions);

    // The file's text, and its reading (absent when it does not decode).
    std::string encode() const;
    static std::optional<Arrangement> decode(const std::string& text);
    // "2025-03-04T05:06:07Z"; and back, absent for any other form.
    static std::string isoDate(double seconds);
    static std::optional<double> parseIsoDate(const std::string& text);
};

} // namespace orv
