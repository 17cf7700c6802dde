// The simulated Mac's JSON state and fixture files (windowserver.json,
// apps.json, machine.json, a display) and JSON defaults domains (cloud-kv.json).
#include "platform/defaults/Value.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    // The embedded fixtures come as files (the ctest passes fixtures/simmac).
    return {"{}", "{\"displays\": [], \"apps\": [], \"items\": []}"};
}
std::vector<std::string> dictionary() {
    return {"\"displays\"", "\"frame\"", "\"items\"", "\"apps\"", "\"pid\"", "\"autosave\"", "\"knobs\"",
            "\"running\"", "\"bundleId\"", "\"width\"", "\"notch\"", "[", "]", "{", "}", ",", ":", "\"\\u0000\""};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

namespace {
template <typename P>
void check(const P& parsed, const char* what, std::string_view input) {
    orvfuzz::require(parsed.value.has_value() || !parsed.error.empty(),
                     std::string(what) + ": refused without a sentence naming the field", input);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    namespace ws = platform::ws;
    auto state = ws::parseState(input);
    check(state, "windowserver.json", input);
    if (state) {
        auto again = ws::parseState(ws::serializeState(*state.value));
        orvfuzz::require(again.value.has_value(), "a parsed state does not survive a round trip: " + again.error,
                         input);
        // The write's own check of the tree agrees with reading the text.
        auto encoded = ws::encodeState(*state.value);
        orvfuzz::require(encoded.value && ws::parseState(*encoded.value).value.has_value(),
                         "a parsed state is refused at its write: " + encoded.error, input);
        // The window server's writer, which keeps parts of earlier states, writes the same text.
        static ws::StateEncoder writer;
        auto written = writer(*state.value);
        orvfuzz::require(written.value == encoded.value && written.error == encoded.error,
                         "the kept-parts writer differs from a whole encode: " + written.error, input);
    }
    check(ws::parseApps(input), "apps.json", input);
    check(ws::parseMachine(input), "machine.json", input);
    check(ws::parseDisplay(input), "a display", input);
    std::string why;
    auto v = platform::Value::fromJsonText(input, &why);
    orvfuzz::require(v.has_value() || !why.empty(), "a JSON domain refused without a sentence", input);
    return 0;
}
