#pragma once
// The settings self test (`--settings-selftest`), the pane renderer
// (`--settings-render`) and the blank-picture test renderers use. Both runs
// print one "PASS "/"FAIL " line per check and close with "ALL CHECKS
// PASSED" or "<n> FAILURE(S)"; neither changes anything of the person's.
#include <functional>
#include <string>

#include "platform/graphics/Bitmap.hpp"

namespace orv::SettingsSelfTest {

// Distinct colours among the pixels at every third column and row from
// (0, 0), each told apart by red, green, blue and alpha to two decimals;
// 0 for a bitmap without pixels.
int distinctColors(const platform::Bitmap& bitmap);

// A check: its name and whether it passed.
using Check = std::function<void(const std::string& name, bool passed)>;
using Suite = std::function<void(const Check&)>;
// Where the lines go (standard output unless a test collects them).
using Output = std::function<void(const std::string& line)>;

// The neighbours' suites the self test runs with its own check routine, by
// name: "account gate" and "login item" (the subsystems above settings
// register at wiring). Answers the suite registered before under the name.
inline const std::string accountGateSuite = "account gate";
inline const std::string loginItemSuite = "login item";
Suite registerSuite(const std::string& name, Suite suite);
void unregisterSuite(const std::string& name);

// Every group of checks in order; 0 when all passed, else 1.
int run(const Output& out = {});

// Draws every pane light into PNG files in `folder` (used as given, relative
// or absolute) and checks the renders; 0 when all passed, else 1.
int render(const std::string& folder, const Output& out = {});
// Without a folder: a private folder made for the run (0700, in the
// temporary folder); none, with the reason, when it cannot be made.
std::string defaultRenderFolder(std::string* problem = nullptr);

} // namespace orv::SettingsSelfTest
