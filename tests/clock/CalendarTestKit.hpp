#pragma once
// The calendar tests' common set-up: this process stands for the app (its
// Calendars grant), on virtual time, in a pinned zone and English locale,
// with the calendar switches and window put back afterwards.
#include <gtest/gtest.h>

#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "platform/calendar/Calendars.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/privacy/Privacy.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/TimeFixtures.hpp"

namespace caltest {

inline constexpr const char* kApp = "com.zentrova.orvelline";

class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::privacy::setIdentityForTests(kApp);
        platform::calendar::forgetCache();
    }
    void TearDown() override {
        auto& d = platform::Defaults::standard();
        for (const char* key : {orv::CalendarStore::disabledIDsKey, orv::EventWindow::defaultsKey,
                                orv::CalendarSwitches::enabledKey, orv::CalendarSwitches::weekNumbersKey,
                                orv::CalendarSwitches::firstWeekdayKey})
            d.remove(key);
        platform::privacy::setIdentityForTests(std::nullopt);
    }
    static void grant() { ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Calendars, kApp)); }
    static void deny() {
        ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Calendars, kApp));
        ASSERT_TRUE(platform::privacy::revoke(platform::privacy::Service::Calendars, kApp));
    }
    // Replaces the Mac's calendars and events.
    static void holds(std::vector<platform::calendar::CalendarInfo> calendars, std::vector<platform::calendar::Event> events,
                      std::string defaultCalendar = {}) {
        ASSERT_TRUE(platform::calendar::setContents({std::move(calendars), std::move(defaultCalendar), std::move(events)}));
    }
    static platform::calendar::Event event(std::string id, std::optional<double> start, double end,
                                           std::string calendar = "home") {
        platform::calendar::Event e;
        e.identifier = id;
        e.title = id;
        e.calendar = std::move(calendar);
        e.start = start;
        e.end = end;
        return e;
    }

    timetest::PinnedDefaults pinned_{"UTC", "en_US"};
    orvtest::VirtualTime time_;
};

} // namespace caltest
