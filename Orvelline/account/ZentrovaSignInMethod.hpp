#pragma once
// The sign-in methods a person can pick, their texts and authorize-page
// hints, a chooser's order, and the remembered last choice.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv {

enum class ZentrovaSignInMethod { link, google, apple, passkey, password };

namespace SignInMethods {

inline constexpr ZentrovaSignInMethod allCases[] = {ZentrovaSignInMethod::link, ZentrovaSignInMethod::google,
                                                    ZentrovaSignInMethod::apple, ZentrovaSignInMethod::passkey,
                                                    ZentrovaSignInMethod::password};

std::string rawValue(ZentrovaSignInMethod m);
// Exactly the five raw values, case and all.
std::optional<ZentrovaSignInMethod> fromRawValue(const std::string& raw);
std::string title(ZentrovaSignInMethod m);
std::string subtitle(ZentrovaSignInMethod m);
// Query items added after the authorize address's own; at most one.
std::vector<std::pair<std::string, std::string>> hubHint(ZentrovaSignInMethod m);

// The fixed order of the methods in `available`, `last` first when it is
// one of them; order and repeats in `available` do not matter.
std::vector<ZentrovaSignInMethod> ordered(std::optional<ZentrovaSignInMethod> last,
                                          const std::vector<ZentrovaSignInMethod>& available =
                                              {std::begin(allCases), std::end(allCases)});

} // namespace SignInMethods
} // namespace orv
