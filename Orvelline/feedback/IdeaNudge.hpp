#pragma once
// The idea nudge's schedule: sessions, shows, dismissals and delivered
// reports kept in the standard user defaults under
// "zentrova.fbnudge.<app key>.<name>", and whether the chip may show now.
// Times are seconds since 1970. Any thread (the defaults are thread-safe);
// the read-increment-write steps run on the main thread, except
// recordSubmission, which the delivery calls.
#include <string>
#include <vector>

namespace orv::IdeaNudge {

// "zentrova.fbnudge." + the app key in force now + ".".
std::string prefix();
// One stored double under the prefix; 0 when missing or not a number.
double get(const std::string& name);
void set(const std::string& name, double value);

// Counts a session when more than six hours passed since the last counted
// one; gives the number of sessions so far.
int noteSession(double now);
// Show times, oldest first; a stored list holding anything but numbers reads
// as empty. Writing keeps only the last six.
std::vector<double> shownAt();
void setShownAt(std::vector<double> times);
void recordShown(double now);
bool eligible(double now);
void recordDismissal(double now);
void recordSubmission(double now);

} // namespace orv::IdeaNudge
