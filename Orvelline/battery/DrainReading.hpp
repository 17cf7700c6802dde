#pragma once
// One explanation of what drains the battery: the largest users of the
// measured work, who keeps the screen awake and who records from the
// built-in microphone. Written by the drain monitor, shown by the battery
// dropdown.
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct DrainRow {
    std::string name;
    int share = 0; // percent of the measured work, 1 to 100
    bool operator==(const DrainRow&) const = default;
};

struct DrainHold {
    std::string name;
    int minutes = 0; // since the microphone use began, never negative
    bool operator==(const DrainHold&) const = default;
};

struct DrainReading {
    std::vector<DrainRow> rows;            // at most five, largest first
    std::string windowText;                // "Last 4 minutes"; empty when no span was measured
    std::vector<std::string> screenHeldBy; // sorted
    std::vector<DrainHold> microphone;     // longest first, then by name

    bool operator==(const DrainReading&) const = default;

    bool isEmpty() const { return rows.empty() && screenHeldBy.empty() && microphone.empty(); }
    // "Mostly <name>" for a first row of 30 or more; "Many small jobs, none
    // dominant" for four rows or more under that; otherwise none.
    std::optional<std::string> headline() const;
};

} // namespace orv
