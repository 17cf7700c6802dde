// Knobs set by name from text: each kind of knob parses its own values,
// the optional ones go back to their default, and bad input is named.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/windowserver/ModelJson.hpp"

using namespace platform::ws;

TEST(Knobs, EachKindParsesItsTextAndNamesWhatIsWrong) {
    struct Case {
        const char* name;
        const char* value;
        const char* error; // "" when set
    } cases[] = {
        {"lidClosed", "on", ""},
        {"lidClosed", "maybe", "lidClosed: expected on or off"},
        {"layoutLag", "2.5", ""},
        {"layoutLag", "2.5s", "layoutLag: expected a number"},
        {"layoutLag", "-1", "knobs.layoutLag: "},
        {"agentOutcome", "never", ""},
        {"parked", "com.a,,com.b", ""},
        {"landingRoutes", "hid,carrier", "knobs.landingRoutes: \"carrier\" is not hid, session, pid, window or none"},
        {"activeBarDisplay", "7", ""},
        {"activeBarDisplay", "seven", "activeBarDisplay: expected a display id"},
        {"requireEventNumbers", "off", ""},
        {"heldModifiers", "1048576", ""},
        {"axLatency", "1", "axLatency: set this one with its own command"},
        {"noSuchKnob", "1", "no knob is called \"noSuchKnob\""},
    };
    for (const auto& c : cases) {
        Knobs k;
        const std::string error = setKnob(k, c.name, c.value);
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.name << " " << c.value;
        EXPECT_EQ(error.empty(), std::string(c.error).empty()) << c.name << " " << c.value << ": " << error;
    }

    Knobs k;
    ASSERT_EQ(setKnob(k, "lidClosed", "on"), "");
    ASSERT_EQ(setKnob(k, "layoutLag", "2.5"), "");
    ASSERT_EQ(setKnob(k, "parked", "com.a,,com.b"), "");
    ASSERT_EQ(setKnob(k, "activeBarDisplay", "7"), "");
    ASSERT_EQ(setKnob(k, "requireEventNumbers", "off"), "");
    ASSERT_EQ(setKnob(k, "heldModifiers", "1048576"), "");
    EXPECT_TRUE(k.lidClosed);
    EXPECT_EQ(k.layoutLag, 2.5);
    EXPECT_EQ(k.parked, (std::set<std::string>{"com.a", "com.b"}));
    EXPECT_EQ(k.activeBarDisplay, 7u);
    EXPECT_EQ(k.requireEventNumbers, false);
    EXPECT_EQ(k.heldModifiers, 1048576u);
    const auto text = nlohmann::json::parse(knobsText(k));
    EXPECT_EQ(text.at("activeBarDisplay"), 7);
    EXPECT_EQ(text.at("parked"), nlohmann::json::array({"com.a", "com.b"}));

    // The optional ones go back to unset; the others keep their values.
    ASSERT_EQ(setKnob(k, "activeBarDisplay", "default"), "");
    ASSERT_EQ(setKnob(k, "requireEventNumbers", "none"), "");
    EXPECT_FALSE(k.activeBarDisplay);
    EXPECT_FALSE(k.requireEventNumbers);
    EXPECT_FALSE(nlohmann::json::parse(knobsText(k)).contains("activeBarDisplay"));
    EXPECT_TRUE(k.lidClosed);
}
