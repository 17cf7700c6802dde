#pragma once
// Sheets a designer compares as PNG files, written by command-line runs on
// the main thread: the battery item in every layout (one sheet, or one file
// each with an index), the drawn glyph idle, charging and held, and the
// ballots of the small marks. Each prints one line per file or candidate,
// and says which file could not be made or written and why.
#include <optional>
#include <string>

namespace orv::BatteryLook {

bool variantSheet(const std::string& path, int percent, bool charging, bool dark);
bool variantPNGs(const std::string& folder, int percent, bool charging, bool dark);
bool contactSheet(const std::string& path);

bool markerBallot(const std::string& folder);
bool thinBallot(const std::string& folder);
bool pauseWeightBallot(const std::string& folder);
// Draws each held concept in turn; the process-wide concept is put back.
bool heldBallot(const std::string& folder);

} // namespace orv::BatteryLook

namespace orv::BatterySheets {

// Where a sheet goes: the path given, made absolute from the working folder,
// or `defaultName` in the temporary folder. A default folder (`isFolder`) is
// made or accepted only when it is a private folder of this user; else a
// sentence is printed and none comes back. (Files are written by the safe
// writer, which refuses a link.)
std::optional<std::string> outputPath(const std::optional<std::string>& given, const std::string& defaultName,
                                      bool isFolder);

} // namespace orv::BatterySheets
