// The layout records other Macs publish: strict decoding of one layout and
// of the named layouts, a round trip of whatever decodes, and a merge of the
// named set with itself that changes nothing.
#include "Orvelline/layoutsync/LayoutRecords.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    const std::string plan =
        R"({"alwaysHide":[],"hide":["com.example.a"],"keep":["com.example.b"],"order":[],"version":1})";
    return {R"({"editedAt":1.7e9,"editedOn":"dev-1","editedOnName":"Ada's Mac","plan":)" + plan +
                R"(,"mainOrder":["a","b"],"moves":{"a":{"side":"hide","after":"b","at":1.7e9},"z":{"side":"up","at":1}}})",
            R"({"layouts":{"id-1":{"name":"Desk","nameEditedAt":5,"layout":null,"deletedAt":6}}})",
            R"({"editedAt":1e999,"editedOn":"","editedOnName":"","plan":{}})",
            // One tombstone past the budget, whose id alone is 60 KB.
            R"({"layouts":{")" + std::string(60 * 1024, 'i') + R"(":{"name":"Old","nameEditedAt":1,"deletedAt":2}}})",
            // Live entries past the longest id and name, beside one that stays.
            R"({"layouts":{"a":{"name":")" + std::string(2000, 'n') + R"(","nameEditedAt":1},")" +
                std::string(2000, 'j') + R"(":{"name":"Desk","nameEditedAt":1},"b":{"name":"Desk","nameEditedAt":1}}})"};
}
std::vector<std::string> dictionary() {
    return {"\"editedAt\":", "\"editedOn\":", "\"editedOnName\":", "\"plan\":", "\"mainOrder\":", "\"moves\":",
            "\"side\":", "\"after\":", "\"at\":", "\"keep\"", "\"hide\"", "\"alwaysHide\"", "\"layouts\":",
            "\"name\":", "\"nameEditedAt\":", "\"layout\":", "\"deletedAt\":", "1e308", "null", "{", "}", "[", "]"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace L = orv::LayoutSync;
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (const auto layout = L::decode(input)) {
        if (const auto bytes = L::encode(*layout)) {
            const auto back = L::decode(*bytes);
            orvfuzz::require(back.has_value(), "an encoded layout does not decode", input);
            orvfuzz::require(L::encode(*back) == bytes, "a layout's bytes change on a second round trip", input);
        }
    }
    if (const auto named = L::decodeNamed(input)) {
        if (const auto bytes = L::encodeNamed(*named)) {
            const auto back = L::decodeNamed(*bytes);
            orvfuzz::require(back.has_value(), "encoded named layouts do not decode", input);
            orvfuzz::require(L::encodeNamed(*back) == bytes, "named layouts' bytes change on a second round trip",
                             input);
        }
        const auto merged = L::NamedLayouts::merge(named->layouts, named->layouts);
        orvfuzz::require(merged.size() == named->layouts.size(), "a merge with itself changed the set", input);
    }
    return 0;
}
