#pragma once
// The system's time events on the simulated Mac.
//
// - The time zone is a machine setting ("timeZone" in machine.json; empty
//   is the Linux machine's own zone). Every process takes it as its default
//   zone at start and again whenever it changes, then posts "system time
//   zone changed" on its default centre.
// - A process that listens keeps a local-midnight timer (a wall-clock
//   timer, so virtual time fires it when the clock crosses midnight) and
//   posts "calendar day changed" on its default centre at each new day.
// - The simulated Mac's system events reach every listening process over
//   the distributed centre, and each posts them on its own centres: the Mac
//   waking ("did wake", then "screens did wake"), the login session becoming
//   active again, the clock being set.
#include <string>

namespace platform::systemtime {

// The simulated Mac's zone: an IANA id, or empty for the Linux machine's.
std::string machineTimeZone();
// Sets it to an IANA zone ICU knows, or to the Linux machine's with
// "local", and tells every process. An unknown zone changes nothing: false
// with `why`.
bool setMachineTimeZone(const std::string& zoneOrLocal, std::string* why = nullptr);
// At process start, before anything reads a zone: the machine's zone
// becomes the process's (libc's and ICU's, which reads it when it loads, so
// a run that uses no dates never loads ICU for it).
void adoptMachineTimeZone();

enum class SystemEvent { wake, sessionActive, clockChanged };
// Announces the event to every process of the simulated Mac. The clock
// being set is the notice alone: wall time is the Linux clock and does
// not move.
bool announce(SystemEvent event, std::string* why = nullptr);

// Main thread: from now on this process hears the simulated Mac's events
// and keeps its local-midnight timer. Idempotent.
void startListening();
// Tests: stops listening and drops the midnight timer.
void stopListeningForTests();

} // namespace platform::systemtime
