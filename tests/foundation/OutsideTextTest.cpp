// Outside text made safe to draw or print.
#include <gtest/gtest.h>

#include "Orvelline/foundation/OutsideText.hpp"

using namespace orv;

TEST(OutsideText, ControlsAndDirectionOverridesAreStrippedOrEscaped) {
    const struct Case {
        const char* name;
        std::string in, stripped, escaped;
    } cases[] = {
        {"plain", "Safari \u00B7 Caf\u00E9", "Safari \u00B7 Caf\u00E9", "Safari \u00B7 Caf\u00E9"},
        {"right-to-left override", "Dev\u202ERTL", "DevRTL", "Dev\\u{202E}RTL"},
        {"isolates", "a\u2066b\u2069c", "abc", "a\\u{2066}b\\u{2069}c"},
        {"terminal codes", "x\x1b[31m\a\r\tend", "x[31mend", "x\\x1B[31m\\x07\\x0D\\x09end"},
        {"line separators", "a\u2028b\u2029", "ab", "a\\u{2028}b\\u{2029}"},
        {"C1 control", "a\u0085b", "ab", "a\\u{0085}b"},
        {"invalid bytes", std::string("a\xC3(b\xFF", 5), "a(b", "a\\xC3(b\\xFF"},
        {"an overlong form", std::string("a\xC0\xAF", 3), "a", "a\\xC0\\xAF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutsideText::stripped(c.in), c.stripped) << c.name;
        EXPECT_EQ(OutsideText::escaped(c.in), c.escaped) << c.name;
    }
}
