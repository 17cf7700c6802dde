#pragma once
// `simmac dock`, `simmac dock click <app>`: the Dock's tiles and the app
// switcher; `simmac front <app>`: a person brings a running app to the front.
#include <string>
#include <vector>

namespace simmac {

int dock(std::vector<std::string>& args);
int front(std::vector<std::string>& args);

} // namespace simmac
