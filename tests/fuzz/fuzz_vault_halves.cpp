// The settings record's halves as the account service hands them back: the
// answer's "account" and "device" blobs (JSON text inside JSON), their value
// encoding (data and dates), the owned keys and a pull's plan against them.
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {R"({"account":{"blob":"{\"clockFormat\":\"HH:mm\",\"owned_keys\":[\"clockFormat\"],\"file:rules.json\":{\"a\":1}}","revision":3},"device":{"blob":"{\"k\":{\"__data\":\"AAE=\"}}"}})",
            R"({"account":{"blob":"{\"when\":{\"__date\":1.7e9},\"bad\":{\"__data\":\"!!\"},\"list\":[{\"__date\":\"x\"}]}"}})",
            R"({"account":{"blob":"[1]"},"device":{"blob":7}})"};
}
std::vector<std::string> dictionary() {
    return {"\"account\":", "\"device\":", "\"blob\":", "\"revision\":", "\\\"__data\\\":", "\\\"__date\\\":",
            "\\\"owned_keys\\\":", "\\\"file:", "1e308", "null", "{", "}", "[", "]", "\\\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orv::SettingsVault;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto answer = platform::Value::fromJsonText(input);
    if (!answer || !answer->asDictionary()) return 0;
    (void)SettingsVault::blobString(*answer->asDictionary());
    const auto local = SettingsVault::blob(*answer->asDictionary(), "device").value_or(orv::SettingsBlob{});
    const auto remote = SettingsVault::blob(*answer->asDictionary(), "account");
    if (!remote) return 0;
    (void)SettingsVault::ownedKeys(remote);
    for (const auto& [key, value] : *remote) {
        const auto decoded = SettingsVault::decodeValue(value);
        if (!decoded) continue;
        // What decodes encodes again, and the encoding is the one writer's text.
        const auto encoded = SettingsVault::encodeValue(*decoded);
        orvfuzz::require(encoded.has_value(), "a decoded value cannot be encoded again", input);
        const auto back = SettingsVault::decodeValue(*encoded);
        orvfuzz::require(back && SettingsVault::same(back, decoded), "a value does not survive its encoding", input);
    }
    (void)SettingsVault::json(platform::Value(*remote));
    const auto plan = SettingsVault::pullPlan(*remote, std::nullopt, local);
    for (const auto& [key, value] : plan.apply)
        orvfuzz::require(remote->count(key) == 1, "a pull applies a key the record does not hold", input);
    return 0;
}
