#include <cstdio>

#include "platform/auth/Passkeys.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "tools/simmac/BrowserCommand.hpp"

namespace simmac {
namespace {

namespace as = platform::net::accountservice;
namespace pk = platform::auth::passkeys;

int usage() {
    std::fputs("usage: simmac passkey\n"
               "       simmac passkey add|remove <email>\n"
               "       simmac passkey approve|cancel\n",
               stderr);
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

} // namespace

int passkeyCommand(std::vector<std::string>& a) {
    std::string why;
    if (a.empty()) {
        const auto all = pk::list();
        if (all.empty()) std::printf("No passkeys on this Mac.\n");
        for (const auto& k : all) std::printf("%s  %s  %s\n", k.rpId.c_str(), k.account.c_str(), k.credentialId.c_str());
        for (const auto& w : pk::waiting()) std::printf("waiting: %s asks for a %s passkey\n", w.owner.c_str(), w.rpId.c_str());
        return 0;
    }
    const std::string verb = a[0];
    if ((verb == "approve" || verb == "cancel") && a.size() == 1)
        return pk::answer(verb, &why) ? 0 : failed(why);
    if (a.size() != 2) return usage();
    const std::string email = a[1];
    if (verb == "add") {
        // As if the person had added a passkey on the website: the key pair
        // stays on this Mac, the service learns the public key.
        const auto made = pk::add(as::kHost, email, &why);
        if (!made) return failed(why);
        if (!as::registerPasskey(email, made->passkey.credentialId, made->publicKeyDer, &why)) {
            (void)pk::remove(as::kHost, email, nullptr);
            return failed(why);
        }
        std::printf("%s  %s  %s\n", made->passkey.rpId.c_str(), email.c_str(), made->passkey.credentialId.c_str());
        return 0;
    }
    if (verb == "remove") {
        if (!pk::remove(as::kHost, email, &why)) return failed(why);
        (void)as::forgetPasskeys(email, nullptr);
        return 0;
    }
    return usage();
}

} // namespace simmac
