// The capture guard's inputs: the run marker (request.json), the runner's
// lock text, the connection listing and the run's name. Every doubt is a
// refusal; nothing crashes or converts an absurd number.
#include "Orvelline/app/CaptureGate.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    return {std::string("\x00", 1) + R"({"job": "wizard", "manifest": {"jobs": {"wizard": {"offscreen": true}}}, "preflight_unix": 1e9})",
            std::string("\x01", 1) + "run-2026.12.14_a 4242\n",
            std::string("\x02", 1) + "Active Internet connections\nProto Local Address Foreign Address (state)\n"
                                     "tcp4 10.0.0.2.5900 10.0.0.9.51234 ESTABLISHED\n",
            std::string("\x03", 1) + "run-2026.12.14_a"};
}
std::vector<std::string> dictionary() {
    return {"\"job\"", "\"manifest\"", "\"jobs\"", "\"offscreen\"", "\"preflight_unix\"", "1e308", "-1e308", "NaN",
            "true", ".5900 ", "ESTABLISHED", "Active Internet connections", "Foreign Address", "..", "/"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace gate = orv::CaptureGate;
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        (void)gate::offscreenRun(input);
        const auto why = gate::preflightRefusal(input, 1.8e9);
        orvfuzz::require(!why || !why->empty(), "a refused marker without a sentence", input);
        break;
    }
    case 1: {
        bool asked = false;
        const bool holds = gate::runnerHolds("run-2026.12.14_a", input, [&](int pid) {
            asked = true;
            return pid > 1;
        });
        orvfuzz::require(!holds || asked, "a lock held without its process being looked at", input);
        break;
    }
    case 2:
        orvfuzz::require(gate::screenSharingVerdict(1, true, input), "a failed listing read as nobody watching",
                         input);
        (void)gate::screenSharingVerdict(0, true, input);
        break;
    default:
        // A run's name is checked before it goes into any path.
        if (gate::liveRun(input))
            orvfuzz::require(input.find('/') == std::string::npos && input.find("..") == std::string::npos,
                             "a run name that leaves the runs folder was taken as live", input);
        break;
    }
    return 0;
}
