// Binary property lists (preferences as the system writes them).
#include "tests/fuzz/PlistFuzz.hpp"

namespace orvfuzz {
void setUp() { useScratchHome(); }
std::vector<std::string> seeds() {
    auto v = platform::plist::decode(samplePlistValueXml());
    return {platform::plist::encodeBinary(*v), platform::plist::encodeBinary(platform::Value(platform::ValueDict{}))};
}
std::vector<std::string> dictionary() {
    return {"bplist00", std::string("\xD1", 1), std::string("\xA1", 1), std::string("\x5F\x10", 2),
            std::string("\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9), std::string("\x23", 1), std::string("\x33", 1),
            std::string(8, '\xFF'), std::string(8, '\0')};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvfuzz::checkPlist(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
