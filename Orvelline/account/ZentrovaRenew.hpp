#pragma once
// Token renewal: on request, past an age, and kept fresh while signed in.
#include <functional>
#include <optional>
#include <string>

namespace orv::ZentrovaPro {

// ---- Renewal -------------------------------------------------------------

struct RenewResult {
    enum class Kind { refused, failed, renewed, notSignedIn } kind = Kind::notSignedIn;
    std::string text; // the reason of `refused`, the sentence of `failed`
    bool operator==(const RenewResult&) const = default;
};
using RenewCompletion = std::function<void(const RenewResult&)>;

void renewToken(RenewCompletion completion);
void renewIfOlder(double seconds, RenewCompletion completion);
void keepSignInFresh();
bool renewDue(std::optional<double> issuedAt, double now, std::optional<double> age);
std::optional<double> autoRenewAge(); // 604800 s unless changed
void setAutoRenewAge(std::optional<double> age);

} // namespace orv::ZentrovaPro
