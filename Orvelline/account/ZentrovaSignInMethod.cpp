#include "Orvelline/account/ZentrovaSignInMethod.hpp"

#include <algorithm>

namespace orv::SignInMethods {
namespace {

struct Row {
    ZentrovaSignInMethod method;
    const char* raw;
    const char* title;
    const char* subtitle;
    const char* hintName; // null: no hint
    const char* hintValue;
};

constexpr Row kRows[] = {
    {ZentrovaSignInMethod::link, "link", "Email me a sign-in link", "One tap from your inbox, no password needed",
     "door", "link"},
    {ZentrovaSignInMethod::google, "google", "Continue with Google", "Use your Google account", "provider", "google"},
    {ZentrovaSignInMethod::apple, "apple", "Continue with Apple", "Use your Apple Account", "provider", "apple"},
    {ZentrovaSignInMethod::passkey, "passkey", "Use a passkey", "Face ID or Touch ID, no password", nullptr, nullptr},
    {ZentrovaSignInMethod::password, "password", "Use a password", "Sign in with your email and password", "door",
     "password"},
};

const Row& row(ZentrovaSignInMethod m) { return kRows[size_t(m)]; }

} // namespace

std::string rawValue(ZentrovaSignInMethod m) { return row(m).raw; }

std::optional<ZentrovaSignInMethod> fromRawValue(const std::string& raw) {
    for (const Row& r : kRows)
        if (raw == r.raw) return r.method;
    return std::nullopt;
}

std::string title(ZentrovaSignInMethod m) { return row(m).title; }
std::string subtitle(ZentrovaSignInMethod m) { return row(m).subtitle; }

std::vector<std::pair<std::string, std::string>> hubHint(ZentrovaSignInMethod m) {
    if (!row(m).hintName) return {};
    return {{row(m).hintName, row(m).hintValue}};
}

std::vector<ZentrovaSignInMethod> ordered(std::optional<ZentrovaSignInMethod> last,
                                          const std::vector<ZentrovaSignInMethod>& available) {
    auto offered = [&](ZentrovaSignInMethod m) { return std::find(available.begin(), available.end(), m) != available.end(); };
    std::vector<ZentrovaSignInMethod> out;
    if (last && offered(*last)) out.push_back(*last);
    for (ZentrovaSignInMethod m : allCases)
        if (offered(m) && m != last) out.push_back(m);
    return out;
}

} // namespace orv::SignInMethods
