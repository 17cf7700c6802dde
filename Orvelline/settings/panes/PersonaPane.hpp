#pragma once
// The Arrangement pane's state and wording: which persona the person is
// previewing, and the sentences the pane builds from a plan and the stamp.
// The pane itself is built by `SettingsWindowController::buildArrangement`.
// Main thread.
#include <cstddef>
#include <optional>
#include <string>

#include "Orvelline/profiles/Persona.hpp"
#include "Orvelline/profiles/PersonaPlanner.hpp"

namespace orv::PersonaPaneState {

// The built-in whose radio was clicked last; lives for the process, cleared
// only by the pane's button.
inline std::optional<std::string> previewID;

// The preview, else the chosen persona when it arranges, else At a glance.
std::string previewedID();
// The built-in with that id, else the chosen persona.
const Persona& previewed();

} // namespace orv::PersonaPaneState

namespace orv::PersonaPaneText {

// "Five icons in two groups. One icon waits behind the curtain, ..."
std::string summary(const PersonaPlan& desk);
// "Your one curtain pick stays behind the curtain."; none for zero.
std::optional<std::string> curtainPicks(size_t picks);
// What fits right of the notch.
std::string laptopFit(const PersonaPlan& laptop);
// The duplicate note and the "Also behind the curtain" note of the groups
// card; none when the plan has no such icon.
std::optional<std::string> duplicatesNote(const PersonaPlan& desk);
std::optional<std::string> alsoBehindNote(const PersonaPlan& desk, const Persona& previewed);
// The status line for the live setup's stamp and the chosen persona.
std::string status(bool updateWaiting, bool active, const Persona& chosen);
// The button's title; none when the previewed persona is the chosen one and
// does not arrange.
std::optional<std::string> button(const Persona& previewed, const Persona& chosen);
// The idle wait in words, for the idle floor of unasked drags.
std::string idlePhrase();

} // namespace orv::PersonaPaneText
