#include "Orvelline/wifi/WiFiPasswords.hpp"

#include <cstdio>
#include <vector>

#include "platform/intl/Unicode.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/keychain/Keychain.hpp"

namespace orv {
namespace {

namespace kc = platform::keychain;

kc::Query base(const std::string& ssid) {
    return kc::Query{WiFiPasswords::service, ssid, std::string(WiFiPasswords::accessGroup), true};
}

// What a person sees as characters.
size_t characterCount(const std::string& text) {
    const auto bounds = platform::intl::graphemeBoundaries(text);
    return bounds && !bounds->empty() ? bounds->size() - 1 : platform::intl::utf16(text).size();
}

} // namespace

bool WiFiPasswords::has(const std::string& ssid) {
    std::vector<kc::Item> found;
    return kc::copyMatching(base(ssid), kc::Limit::One, false, found) == kc::kSuccess;
}

std::optional<std::string> WiFiPasswords::read(const std::string& ssid) {
    std::vector<kc::Item> found;
    if (kc::copyMatching(base(ssid), kc::Limit::One, true, found) != kc::kSuccess || found.empty()) return std::nullopt;
    if (!platform::intl::isValidUtf8(found.front().data)) return std::nullopt;
    return found.front().data;
}

int32_t WiFiPasswords::save(const std::string& ssid, const std::string& password) {
    const kc::Status updated = kc::update(base(ssid), password);
    if (updated != kc::kItemNotFound) return updated;
    return kc::add(base(ssid), password,
                   kc::NewItem{labelPrefix + ssid, kc::Accessible::AfterFirstUnlockThisDeviceOnly, false});
}

int32_t WiFiPasswords::remove(const std::string& ssid) { return kc::remove(base(ssid)); }

int WiFiPasswords::keepFromInput(const std::string& ssid, const std::string& input, std::string& said) {
    if (!platform::intl::isValidUtf8(input)) {
        said = "not text";
        return 2;
    }
    std::string password = input;
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty()) {
        said = "no password on standard input";
        return 2;
    }
    const int32_t status = save(ssid, password);
    if (status != kc::kSuccess) {
        said = "could not keep it (status " + std::to_string(status) + ")";
        return 1;
    }
    said = "kept the password for " + ssid + " (" + std::to_string(characterCount(password)) + " characters)";
    return 0;
}

int WiFiPasswords::saveFromStdin(const std::string& ssid) {
    std::string input;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) input.append(chunk, n);
    std::string said;
    const int code = keepFromInput(ssid, input, said);
    std::printf("%s\n", said.c_str());
    return code;
}

int WiFiPasswords::selftest() {
    // The checks never reach the person's keychain: the items live in a
    // scratch store for the run, under the process's own access groups.
    const kc::Scratch scratch;
    const std::string network = "TEST: Orvelline selftest network";
    const std::string first = "selftest-first", second = "selftest-second-longer";
    int failed = 0;
    auto check = [&](bool ok, const std::string& text) {
        std::printf("%s  %s\n", ok ? "PASS" : "FAIL", text.c_str());
        if (!ok) ++failed;
    };
    (void)remove(network);
    check(!has(network), "nothing kept before the test");
    const int32_t saved = save(network, first);
    check(saved == 0, "save answers success (status " + std::to_string(saved) + ")");
    check(has(network), "has() sees it");
    check(read(network) == first, "read() gives it back");
    const int32_t again = save(network, second);
    check(again == 0 && read(network) == second, "a second save overwrites (status " + std::to_string(again) + ")");
    (void)remove(network);
    const bool left = has(network);
    check(!left && !read(network), "remove() leaves nothing");
    if (failed == 0) std::printf("ALL CHECKS PASSED\n");
    else std::printf("%d CHECK(S) FAILED\n", failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

} // namespace orv
