#pragma once
// The render-layout remote verb: the running app draws the Menu Bar Items
// editor for the live bar at the width of a Settings board and writes the
// picture where the asking command line said. The path comes from another
// process: only an absolute ".png" path is taken, the write follows no link
// and replaces the file whole, and an existing file that is not a PNG is
// left alone. Main thread only; the answer comes once the bar has been read
// off the main thread.
#include <functional>
#include <string>
#include <utility>

namespace orv::LayoutRenderVerb {

const std::string& requestName(); // the bundle id + ".renderLayout"
const std::string& replyName();

// Registers the handler once; a second call does nothing.
void arm();
bool isArmed();

// Hears (summary, landed): landed only when the picture was written and
// shows a tile.
using Done = std::function<void(const std::string& summary, bool landed)>;
// A refusal answers at once; otherwise the bar is read off the main thread
// and the picture drawn and written when the reading lands.
void render(const std::string& path, Done done);

} // namespace orv::LayoutRenderVerb
