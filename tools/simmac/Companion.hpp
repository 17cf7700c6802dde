#pragma once
// The Bluetooth companion app as the simulated Mac models it: handed a
// "sallowmere://bluetooth?…" link, it waits its scripted delay, applies the
// connect, disconnect or power change to the simulated Bluetooth state and
// posts its change notice ("ok", "address") as another process of the user.
// Its script ($ORV_SIMMAC/sallowmere.json): the delay and the next answer.
#include <string>
#include <vector>

namespace simmac {

// simmac-tool sallowmere <link>
int companionAct(const std::vector<std::string>& args);
// simmac sibling sallowmere delay <seconds> | next ok|fail
int companionScript(const std::vector<std::string>& args);

} // namespace simmac
