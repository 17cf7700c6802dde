#pragma once
// The Row 1 strip drawn into a PNG without opening anything on screen:
// "--secondrow-render <folder>" from a fresh census in a command-line run,
// and the render-row remote verb, with which a command-line run asks the
// running app to draw the strip of the live bar into a file it names.
// Main thread only.
#include <functional>
#include <string>
#include <utility>

namespace orv {

namespace SecondRowRender {

inline constexpr const char* fileName = "second-row.png";
inline constexpr double width = 900;

// 0 when the strip was drawn and written (and is not blank when items exist), else 1.
int run(const std::string& dir);

} // namespace SecondRowRender

namespace RowRenderVerb {

const std::string& requestName(); // the bundle id + ".renderRow"
const std::string& replyName();
inline constexpr double fallbackWidth = 1440;
inline constexpr const char* noGrant =
    "NOT MEASURED: Orvelline cannot read the menu bar (no Accessibility grant). Nothing was written.";
inline constexpr const char* captureFailed = "The strip was built but the capture failed; nothing was written.";

// Registers the handler once; a second call does nothing.
void arm();
bool isArmed();
// Hears (summary, landed) of one request: a refusal at once, otherwise once
// the bar has been read off the main thread and the strip written.
using Done = std::function<void(const std::string& summary, bool landed)>;
void render(const std::string& path, bool includeRow2, Done done);

} // namespace RowRenderVerb

} // namespace orv
