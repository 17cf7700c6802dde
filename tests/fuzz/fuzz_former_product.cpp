// The former product's preferences and support files, which the first
// launch carries over: its preferences as a property list (binary or XML)
// planned into the current domain, and a support file's bytes modernized.
#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "platform/defaults/Plist.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    using platform::Value;
    using platform::ValueDict;
    const ValueDict old{{"trovanelLaunchAtLogin", Value(true)},
                        {"TrovanelHiddenItems", Value(platform::ValueArray{Value("com.trovanel.app.clock")})},
                        {"layout", Value::data(R"({"app":"com.trovanel.app","trovanel":1})")},
                        {"nested", Value(ValueDict{{"trovanelKey", Value("Trovanel")}})}};
    return {platform::plist::encodeBinary(Value(old)), platform::plist::encodeXml(Value(old)),
            R"({"owner":"com.trovanel.app","path":"~/Library/Application Support/Trovanel/rules.json"})",
            std::string("\xff\xfe\x00trovanel", 11)};
}
std::vector<std::string> dictionary() {
    return {"trovanel", "Trovanel", "TROVANEL", "com.trovanel.app", "Application Support", "bplist00", "<dict>",
            "<key>", "<string>", "<data>", "</dict>", "\"", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace LI = orv::LegacyIdentity;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // A support file: text is modernized, anything else comes back as it is.
    const std::string modern = LI::modernizeFileBytes(input);
    orvfuzz::require(LI::modernizeFileBytes(modern) == modern, "a modernized file changes when modernized again",
                     input);
    if (const auto old = platform::plist::decode(input); old && old->asDictionary()) {
        const auto plan = LI::plan(*old->asDictionary(), {});
        for (const auto& [key, value] : plan) {
            orvfuzz::require(LI::modernizeKey(key) == key, "a planned key is not modern", input);
            (void)platform::plist::encodeBinary(value);
        }
    }
    return 0;
}
