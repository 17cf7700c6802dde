#pragma once
// The passwords of Wi-Fi networks the person joined through the app, one
// keychain item per network name, so a later join or band switch needs no
// typing. No state of its own: every call goes to the keychain on the
// caller's thread. A password is never printed, logged or kept elsewhere.
#include <cstdint>
#include <optional>
#include <string>

namespace orv {

class WiFiPasswords {
public:
    static constexpr const char* service = "com.zentrova.orvelline.wifi";
    static constexpr const char* accessGroup = "R8XKQ3TNV5.com.zentrova.orvelline";
    static constexpr const char* labelPrefix = "Orvelline Wi-Fi: ";

    // Whether an item is kept for the name (its data is not read).
    static bool has(const std::string& ssid);
    // The kept password; none when there is no item, on any error or when
    // the data is not UTF-8.
    static std::optional<std::string> read(const std::string& ssid);
    // Keeps the password: the existing item's data is replaced, else an
    // item is added. The keychain's status, 0 on success.
    static int32_t save(const std::string& ssid, const std::string& password);
    static int32_t remove(const std::string& ssid);

    // The two command-line runs; their exit statuses.
    // Keeps the password read from standard input for the name.
    static int saveFromStdin(const std::string& ssid);
    // Saves, reads, overwrites and removes a test network's password on a
    // scratch keychain, with the process's own access groups.
    static int selftest();
    // The rule of saveFromStdin over given input: the text it prints and
    // the status it returns, `save` doing the keeping.
    static int keepFromInput(const std::string& ssid, const std::string& input, std::string& said);
};

} // namespace orv
