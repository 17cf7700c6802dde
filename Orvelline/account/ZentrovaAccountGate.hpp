#pragma once
// The account kit's process-role gate: shut in every process until the
// running app's launch path opens it, never shut again. Every keychain read
// or write of the kit and every sign-in flow asks it first; while shut they
// answer as signed out, the refusal is counted, and one line per process
// says why. Any thread.
#include <functional>
#include <string>

namespace orv::ZentrovaAccountGate {

inline constexpr const char* closedMessage = "Sign-in is only available in the running app.";

bool isOpen();
int refusals();
int keychainCalls();

// Opens the gate, then schedules the keyring launch check on the main queue.
void openForTheRunningApp();
// True when open; otherwise counts a refusal and, the first time in the
// process, logs one line naming `what` (evaluated only then).
bool admit(const std::function<std::string()>& what);
// The kit calls it right before each keychain call it makes.
void noteKeychainCall();

// The closed-path checks; the number that failed.
int selfTest(const std::function<void(const std::string&, bool)>& check);

namespace testing {
// Shut again with every count at zero (between tests only).
void reset();
} // namespace testing

} // namespace orv::ZentrovaAccountGate
