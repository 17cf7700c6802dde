#pragma once
// The store-credit wording the feedback surfaces show, fetched from the
// feedback service with a built-in fallback, and the remembered contact
// e-mail that pre-fills the composer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Defaults;
}

namespace orv::Feedback {

struct Rewards {
    struct Copy {
        std::string settings_line;
        std::string sheet_line;
        std::string confirm_bug;
        std::string confirm_idea;
        friend bool operator==(const Copy&, const Copy&) = default;
    };
    int64_t base_usd = 0;
    int64_t max_usd = 0;
    std::string source;
    Copy copy;
    friend bool operator==(const Rewards&, const Rewards&) = default;

    // The built-in record, "builtin" as its source.
    static const Rewards& builtin();
    // A reply body as a record: all eight keys in their JSON types (the two
    // amounts integers), unknown keys ignored; nothing otherwise.
    static std::optional<Rewards> decode(std::string_view body);
};

// A reply larger than this is not cached.
inline constexpr size_t kMaxRewardsReplyBytes = 64 * 1024;
// "zentrova.fb.rewards." and the app key: the last good reply, as received.
std::string rewardsCacheKey(const std::string& appKey);

// The cached record when it decodes, else the built-in one.
Rewards rewards();
// Starts one fetch of the wording and returns; a 200 reply that decodes is
// cached, anything else changes nothing. No app key or no service address:
// no request.
void refreshRewards();

inline constexpr const char* rememberedContactKey = "feedback.contact.email";
// Further keys other parts of the product fill, read in this order.
const std::vector<std::string>& contactEmailDefaultsKeys();

// The address to pre-fill: the one assigned this run, else the resolved one.
std::string contactEmail();
// Assigns an address for this run only (empty: resolve again).
void setContactEmail(std::string address);
// The first plausible address: the iCloud store's, then `keys` (or the
// remembered key and the further keys) of `store`; empty text when none.
std::string resolveContactEmail(platform::Defaults& store,
                                const std::optional<std::vector<std::string>>& keys = std::nullopt);
// Keeps the address a report was sent with, in user defaults and the iCloud
// store, when it is plausible.
void rememberContact(const std::string& address);

// Trims the platform's white space and newlines from both ends.
std::string trimmed(std::string_view text);
// Contains "@" and ".", does not start with "@", holds no space.
bool isPlausibleAddress(const std::string& trimmedAddress);

} // namespace orv::Feedback
