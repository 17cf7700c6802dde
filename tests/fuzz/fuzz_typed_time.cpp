// Times as a person types them into the kit's time box: anything read is a
// minute of the day, and its own written form reads back to the same minute.
#include "QVMenuKit/Time.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
void setUp() {}
std::vector<std::string> seeds() { return {"9:30 p.m.", "930", "noon", "Midnight", "12a", "23:59", "0:00", "1:5pm"}; }
std::vector<std::string> dictionary() {
    return {":", "am", "pm", "a.m.", "p", " ", "\u00a0", "\u0661", "\uff19", "12", "00", "59", "60", "-1",
            "99999999999999999999", "noon"};
}
} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto minutes = QVTime::parse(input);
    if (!minutes) return 0;
    orvfuzz::require(*minutes >= 0 && *minutes < 24 * 60, "a time outside the day", input);
    orvfuzz::require(QVTime::parse(QVTime::format(*minutes)) == minutes, "a time that does not read back", input);
    return 0;
}
