// The simulated Mac's model.json (the scripted on-device language model) as
// another process or a person left it.
#include <cmath>

#include "platform/model/LanguageModel.hpp"
#include "tests/fuzz/SimStateFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {R"({"available":true,"latency":0.5,"table":[{"prompt":"Dropbox","answer":"sync"},{"prompt":"Zoom","answer":null}],"otherwise":"other","asked":[{"time":1.5,"prompt":"Dropbox"}]})",
            R"({"available":false})"};
}
std::vector<std::string> dictionary() {
    return {"\"available\"", "\"latency\"", "\"table\"", "\"prompt\"", "\"answer\"", "\"otherwise\"", "\"asked\"",
            "\"time\"", "null", "[", "]", "{", "}"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace md = platform::model;
    const std::string input(reinterpret_cast<const char*>(data), size);
    orvfuzz::checkStateFile(
        "model.json", input,
        [&] {
            const md::Script s = md::script();
            orvfuzz::require(std::isfinite(s.latency) && s.latency >= 0 && s.latency <= 600,
                             "a latency out of range was taken", input);
        },
        md::lastProblem, [] { return md::setAnswer("Dropbox", std::string("sync")); });
    return 0;
}
