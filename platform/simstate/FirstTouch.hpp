#pragma once
// A fresh simulated Mac boots whole for whichever process touches it first:
// the window server registers how it boots (its state, the apps' seeded
// preferences), and the facilities that read what a boot makes call
// bootIfFresh() before they look. Once per folder and process, and never
// from within a boot.
#include <functional>

namespace platform::simstate {

void setBooter(std::function<void()> boot);
// Boots the simulated Mac under $ORV_SIMMAC when it has not booted yet.
void bootIfFresh();
// Called by the boot itself, which holds the window server's lock: what it
// reads meanwhile must not boot again.
void markBooting();

} // namespace platform::simstate
