#pragma once
// The one comparison form of an accessory's name, and what it decides: which
// accessories are really connected (the system report's two name lists),
// which charging earbuds sit in their case, and the dropdown's rows for the
// accessories that are away. Sources spell one name differently (curly
// apostrophes, no-break spaces, letter case); every comparison here is
// between normalised names. Pure functions; any thread.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::DeviceConnection {

// Composed (NFC), the no-break, narrow no-break and thin spaces as spaces,
// the curly and modifier apostrophes as "'", space separators and tabs
// trimmed at both ends, lower-cased. Inner runs of spaces stay.
std::string norm(const std::string& name);
// The normalised name without a trailing " case": a case's earbuds.
std::string baseName(const std::string& name);
// The normalised names of one of the report's lists ("device_connected",
// "device_not_connected"); empty for a missing list or any other shape.
std::set<std::string> names(const platform::ValueDict& report, const std::string& key);

// The category the system report gives an earbud charging case.
inline constexpr const char* caseCategory = "Audio Battery Case";

// `connected` decided from the report's lists: a name (or a case's base
// name) listed connected reads connected, else listed away reads away, else
// an earbud case reads away; both lists empty change nothing.
std::vector<BTDevice> mark(std::vector<BTDevice> devices, const std::set<std::string>& connected,
                           const std::set<std::string>& notConnected);
// `inCase` and `inCasePart` decided: a charging earbud that has a case (a
// case level, a case listed beside it, or a part named) is in it. The hints
// map a normalised name to the one earbud in the case ("Left", "Right").
std::vector<BTDevice> markInCase(std::vector<BTDevice> devices, const std::map<std::string, std::string>& oneEarbud);
// "in case", or "left in case" when one earbud is named.
std::string inCaseWords(const BTDevice& device);

struct LastReadingRow {
    std::string name;  // as read
    std::string value; // "100% in case · Case 63%"
    bool operator==(const LastReadingRow&) const = default;
};
// The away accessories that have a level: earbuds and other devices first
// (each away case folded into its earbuds' row), then lone cases; each
// group by name.
std::vector<LastReadingRow> lastReadingRows(const std::vector<BTDevice>& devices);

// The rules above against fixtures, with the bar, hover and panel texts that
// follow from them, reported through the caller's check.
void selfTest(const BatterySelfTest::Check& check);

} // namespace orv::DeviceConnection
