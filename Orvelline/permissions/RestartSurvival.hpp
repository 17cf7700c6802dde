#pragma once
// Whether a quiet restart held: each restart is remembered until the
// relaunched copy looks at its permissions; a permission still off then
// pauses further automatic restarts for 2, 5, 15, 30, then 60 minutes, and
// is forgiven once it reads held. Restarts made while the login settles
// never count as failures. Everything lives in the wizard's defaults.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::QVPermissionWizard::RestartSurvival {

inline constexpr double window = 600;
inline constexpr std::array<double, 5> backoff{120, 300, 900, 1800, 3600};

struct Failure {
    int count = 0; // restarts in a row that did not hold
    double at = 0; // the last failure, seconds since 1970
    bool operator==(const Failure&) const = default;
};
using Record = std::map<std::string, Failure>;

std::string pendingKey();
std::string failuresKey();
std::string legacyKey();

void recordPending(const std::vector<std::string>& ids, bool early, double now);
void clearPending();
// Judges and removes the pending restart: held, did not hold (counted and
// paused), or made while the login settled (not counted).
void settle(const std::vector<std::string>& stillOutstanding, double now);

Record failures();
void store(const Record& record);

double delay(int afterFailures);
std::set<std::string> blocked(const Record& record, double now);
std::set<std::string> didNotHold(double now);
std::optional<double> nextRetry(const Record& record, const std::vector<std::string>& ids);
Record afterFailure(Record record, const std::set<std::string>& failed, bool early, double now);
std::set<std::string> remaining(std::set<std::string> didNotHold, const std::vector<std::string>& heldIDs);
std::set<std::string> outcome(const std::vector<std::string>& pending, const std::vector<std::string>& stillOutstanding);
// The record without the ids that read held again.
Record forgiven(Record record, const std::vector<std::string>& heldIDs);
void forgive(const std::vector<std::string>& heldIDs);

} // namespace orv::QVPermissionWizard::RestartSurvival
