#pragma once
// Layout sync's place in the app: the hooks it fills and asks for (its
// launch, sign-in and sign-out steps ride on settings sync's).
// Main thread.
namespace orv {

// In every process (wireServices): the edit, reorder and setup-change hooks.
void wireLayoutSync();
// The running app only: answers the layout-sync verb.
void armLayoutSyncVerb();

} // namespace orv
