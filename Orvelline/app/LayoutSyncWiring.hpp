#pragma once
// Layout sync's place in the app: the hooks it fills and asks for, and its
// launch step. Main thread.
namespace orv {

// In every process (wireServices): the edit, reorder and setup-change hooks.
void wireLayoutSync();
// The running application only, once launched: the first adoption and the
// sign-in and sign-out steps.
void startLayoutSync();

} // namespace orv
