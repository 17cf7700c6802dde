#pragma once
// The person-opened gates: a window comes forward on the app's own initiative
// only when a person opened the app. An app a person opened is active, or
// becomes active within a short time; one started at login or in the
// background does not. Main thread only.
#include <functional>
#include <string>

namespace orv {

// The shell's gate: labelled requests, a record of every window held back and
// actions kept for the next click on the logo item.
namespace FocusGate {

using Action = std::function<void()>;

// Replaceable (the general self test does so and puts them back).
extern std::function<bool()> isActive;
extern std::function<void(const std::string& id, const std::string& detail)> record;
extern std::string activationNotice;

inline constexpr double activationWindow = 1.5;

// Runs `show` when a person opened the app (now, or on activation within
// the window); otherwise records why and runs `otherwise` when given.
void whenPersonOpened(const std::string& label, Action show, Action otherwise = {});

void holdForNextClick(Action action);
// Runs what was held, in order, after emptying the list; false when nothing was.
bool runHeld();
size_t heldCount();

// Tests: the hooks and the held list as a fresh process has them.
void resetForTests();

} // namespace FocusGate

// The presence's gate: the same decision, nothing recorded, and the notice
// is always the application's did-become-active.
namespace PersonGate {

extern std::function<bool()> isActive;
inline constexpr double activationWindow = 1.5;

void whenPersonOpened(FocusGate::Action show, FocusGate::Action otherwise = {});

void resetForTests();

} // namespace PersonGate

} // namespace orv
