#pragma once
// `simmac dock`, `simmac dock click <app>`: the Dock's tiles and the app
// switcher; `simmac front <app>`: a person brings a running app to the front;
// `simmac mainmenu`: an app's main menu.
#include <string>
#include <vector>

namespace simmac {

int dockCommand(std::vector<std::string>& args);
int frontCommand(std::vector<std::string>& args);
// `simmac mainmenu [<app>] [pick <title> … <title>]`: an app's main menu as a
// person sees it (the front app's when none is named), or a person's pick in it.
int mainMenuCommand(std::vector<std::string>& args);

} // namespace simmac
