#pragma once
// Plain-text reports of the bar as it settles after a launch: the displays,
// the curtain's flags, the strips in which an item counts as on a bar, and
// every item with its raw frame and a mark for parked and stranded items.
// Written at 15, 60 and 180 s into "boot-reports" in the support folder, the
// newest 15 kept. For diagnosis only: nothing reads them back, and file
// errors are ignored (the next report tries again).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::BootReport {

inline constexpr size_t keepCount = 15;
// Other apps' labels are cut to this many characters before they reach a file.
inline constexpr size_t labelLimit = 80;

struct Strip {
    std::string screen; // the screen's localized name
    std::string name;   // "fullStrip", "auxLeft" or "auxRight"
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool widened = false; // starts at the screen's left edge: reaches 10000 further left
    friend bool operator==(const Strip&, const Strip&) = default;
};

std::string dir();
// The tag of a delay: "t15".
std::string tagFor(double seconds);
// Screen by screen, in list order (primary first).
std::vector<Strip> strips(const std::vector<platform::ws::ScreenInfo>& screens);
// The report's lines; without items a trusted process takes a census itself.
std::vector<std::string> lines(const std::string& tag, const std::optional<std::vector<BarItem>>& items);
// Builds one report and writes it.
void capture(const std::string& tag, const std::optional<std::vector<BarItem>>& items = std::nullopt);
// Hands the lines to the write-behind queue, which writes them under
// "<local yyyy-MM-dd-HHmmss>-<tag>.txt" and prunes the folder.
void write(const std::vector<std::string>& report, const std::string& tag);
// Deletes the alphabetically first entries beyond the newest `keep`.
void prune(const std::string& folder, size_t keep = keepCount);
// Whether a file name is one write() gives a report.
bool isReportName(std::string_view name);
// Once, from the running application's launch: the three reports.
void arm();

} // namespace orv::BootReport
