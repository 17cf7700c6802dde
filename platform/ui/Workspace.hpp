#pragma once
// The workspace's application icons: the icon its bundle names
// (CFBundleIconFile), else the simulated Mac's Dock icon, a rounded square of
// the application's colour with the initial of its name; the same art for
// the running application and for its file. Main thread only.
#include <optional>
#include <string>

#include "platform/graphics/Image.hpp"

namespace platform::ui::Workspace {

// The icon of the first running application with the bundle identifier.
std::optional<Image> runningApplicationIcon(const std::string& bundleId);
// The icon of the running application with that process id (helpers without
// a bundle identifier have one too); none when nothing runs with it.
std::optional<Image> runningApplicationIcon(int pid);
// Where the installed application with the bundle identifier lives.
std::optional<std::string> urlForApplication(const std::string& bundleId);
// Where the installed application that opens links of the URL's scheme
// lives (its bundle path, else its executable); asked afresh every time.
std::optional<std::string> urlForApplicationToOpen(const std::string& url);
// Opens the installed application at that bundle path and brings it
// forward (an application already running is brought forward, not started
// again); false when no installed application lives there or it could not
// start.
bool openApplication(const std::string& bundlePath);
// The file icon of the application at that path; none for any other path.
std::optional<Image> iconForFile(const std::string& path);
// The file manager's display name of a path: the installed application's
// name for its bundle path, else the last component without ".app".
std::string displayName(const std::string& path);

// The system's plain application icon, `side` points square: what the About
// panel and others show for an application without an icon of its own.
std::optional<Image> genericApplicationIcon(double side = 64);

// Times the running applications were asked for an icon (tests).
int runningIconLookups();

} // namespace platform::ui::Workspace
