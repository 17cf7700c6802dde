// The person's calendars on the simulated Mac: the fresh Mac's calendars
// and events, access from the Calendars grant, the prompt, queries by span
// and calendars, and saving.
#include "platform/calendar/Calendars.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
namespace pc = platform::calendar;
using pc::AuthorizationStatus;
using privacy::Service;

namespace {

class Calendars : public simtest::SimMacTest {
protected:
    void SetUp() override {
        SimMacTest::SetUp();
        pc::forgetCache();
    }
    static void grantFullAccess() { ASSERT_TRUE(privacy::grant(Service::Calendars, "com.zentrova.orvelline")); }
    static pc::Event event(const std::string& id, const std::string& calendar, std::optional<double> start, double end) {
        pc::Event e;
        e.identifier = id;
        e.calendar = calendar;
        e.title = id;
        e.start = start;
        e.end = end;
        return e;
    }
};

TEST_F(Calendars, AFreshMacHasHomeAndWorkWithEventsTodayAndTomorrow) {
    const pc::Contents c = pc::contents();
    ASSERT_EQ(c.calendars.size(), 2u);
    EXPECT_EQ(c.calendars[0].title, "Home");
    EXPECT_EQ(c.calendars[1].title, "Work");
    EXPECT_EQ(c.defaultCalendar, c.calendars[0].identifier);

    const intl::Calendar cal(simstate::timeZone());
    const double now = Clock::wall();
    int today = 0, tomorrow = 0, allDay = 0, meetingLinks = 0;
    for (const auto& e : c.events) {
        ASSERT_TRUE(e.start);
        const int days = cal.dayDifference(now, *e.start).value_or(-1);
        today += days == 0;
        tomorrow += days == 1;
        allDay += e.allDay;
        meetingLinks += e.notes.find("https://meet.google.com/") != std::string::npos;
    }
    EXPECT_EQ(today, 2);
    EXPECT_EQ(tomorrow, 1);
    EXPECT_EQ(allDay, 1);
    EXPECT_EQ(meetingLinks, 1);
}

TEST_F(Calendars, AccessComesFromTheGrantUnlessTheFileSaysOtherwise) {
    EXPECT_EQ(pc::authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_TRUE(pc::calendars().empty()) << "nothing is seen before access";
    EXPECT_TRUE(privacy::prompts().empty()) << "reading the status never prompts";
    grantFullAccess();
    EXPECT_EQ(pc::authorizationStatus(), AuthorizationStatus::fullAccess);
    EXPECT_EQ(pc::calendars().size(), 2u);
    ASSERT_TRUE(privacy::revoke(Service::Calendars, "com.zentrova.orvelline"));
    EXPECT_EQ(pc::authorizationStatus(), AuthorizationStatus::denied);
    grantFullAccess();
    struct Case {
        const char* name;
        AuthorizationStatus status;
    } cases[] = {{"restricted", AuthorizationStatus::restricted},
                 {"write-only", AuthorizationStatus::writeOnly},
                 {"normal", AuthorizationStatus::fullAccess}};
    for (const auto& k : cases) {
        ASSERT_TRUE(pc::setStatusOverride(k.name));
        EXPECT_EQ(pc::authorizationStatus(), k.status) << k.name;
        EXPECT_EQ(pc::events(0, 4e9, {"calendar-home", "calendar-work"}).empty(),
                  k.status != AuthorizationStatus::fullAccess)
            << k.name;
    }
    EXPECT_FALSE(pc::setStatusOverride("sometimes"));
}

TEST_F(Calendars, ARequestPromptsOnceAndAnswersLaterOnTheMainQueue) {
    struct Case {
        const char* rule;
        bool granted;
        AuthorizationStatus after;
    } cases[] = {{"allow", true, AuthorizationStatus::fullAccess}, {"deny", false, AuthorizationStatus::denied}};
    for (const auto& k : cases) {
        privacy::reset(Service::Calendars, std::nullopt);
        ASSERT_TRUE(privacy::setPromptRule(k.rule));
        const size_t promptsBefore = privacy::prompts().size();
        std::optional<bool> answer;
        pc::requestFullAccess([&](bool granted, std::optional<std::string> error) {
            EXPECT_TRUE(MainLoop::isMainThread());
            EXPECT_FALSE(error);
            answer = granted;
        });
        EXPECT_FALSE(answer) << "the answer never comes within the call";
        MainLoop::runFor(0.01);
        ASSERT_TRUE(answer) << k.rule;
        EXPECT_EQ(*answer, k.granted) << k.rule;
        EXPECT_EQ(pc::authorizationStatus(), k.after) << k.rule;
        EXPECT_EQ(privacy::prompts().size(), promptsBefore + 1) << k.rule;

        // Once decided, asking again answers without a prompt.
        pc::requestFullAccess({});
        MainLoop::runFor(0.01);
        EXPECT_EQ(privacy::prompts().size(), promptsBefore + 1) << k.rule;
    }
    ASSERT_TRUE(privacy::setPromptRule("none"));
}

TEST_F(Calendars, APromptNobodyAnsweredStaysOpenUntilTheRuleAnswersIt) {
    for (const char* rule : {"allow", "deny"}) {
        SCOPED_TRACE(rule);
        privacy::reset(Service::Calendars, std::nullopt);
        ASSERT_TRUE(privacy::setPromptRule("none"));
        std::optional<bool> answer;
        pc::requestFullAccess([&](bool granted, std::optional<std::string>) { answer = granted; });
        MainLoop::runFor(0.05);
        EXPECT_FALSE(answer) << "nobody has answered";
        EXPECT_EQ(pc::authorizationStatus(), AuthorizationStatus::notDetermined);
        EXPECT_FALSE(privacy::record(Service::Calendars, "com.zentrova.orvelline")) << "no refusal is recorded";

        ASSERT_TRUE(privacy::setPromptRule(rule));
        pc::answerPendingIfDecided(); // as the privacy notice simmac posts does
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, std::string(rule) == "allow");
        EXPECT_EQ(pc::authorizationStatus(),
                  std::string(rule) == "allow" ? AuthorizationStatus::fullAccess : AuthorizationStatus::denied);
    }
    ASSERT_TRUE(privacy::setPromptRule("none"));
}

TEST_F(Calendars, AQueryAnswersTheEventsOverlappingItsSpanInItsCalendars) {
    grantFullAccess();
    const pc::Contents fresh = pc::contents();
    ASSERT_TRUE(pc::setContents({fresh.calendars, fresh.defaultCalendar,
                                 {event("before", "calendar-home", 0, 100), event("across-start", "calendar-home", 50, 150),
                                  event("inside", "calendar-home", 120, 130), event("across-end", "calendar-work", 190, 260),
                                  event("at-end", "calendar-home", 200, 210), event("instant", "calendar-home", 100, 100),
                                  event("no-start", "calendar-home", std::nullopt, 180)}}));
    const int before = pc::queryCount();
    std::vector<std::string> ids;
    for (const auto& e : pc::events(100, 200, {"calendar-home", "calendar-work"})) ids.push_back(e.identifier);
    EXPECT_EQ(ids, (std::vector<std::string>{"across-start", "inside", "across-end", "instant", "no-start"}));
    ids.clear();
    for (const auto& e : pc::events(100, 200, {"calendar-work"})) ids.push_back(e.identifier);
    EXPECT_EQ(ids, std::vector<std::string>{"across-end"});
    EXPECT_EQ(pc::queryCount(), before + 2);
}

TEST_F(Calendars, SavingAppendsANewEventUnlessSavesFailOrTheCalendarIsReadOnly) {
    pc::Event e = event("", "calendar-work", 1000, 4600);
    EXPECT_FALSE(pc::saveEvent(e)) << "no save without access";
    grantFullAccess();
    const size_t before = pc::contents().events.size();
    ASSERT_TRUE(pc::saveEvent(e));
    EXPECT_FALSE(e.identifier.empty());
    pc::forgetCache(); // as another process reads the file
    const auto after = pc::contents().events;
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back(), e);

    ASSERT_TRUE(pc::setFailSaves(true));
    pc::Event refused = event("", "calendar-work", 1000, 4600);
    EXPECT_FALSE(pc::saveEvent(refused));
    ASSERT_TRUE(pc::setFailSaves(false));

    pc::Contents c = pc::contents();
    c.calendars[1].allowsModifications = false;
    ASSERT_TRUE(pc::setContents(c));
    EXPECT_FALSE(pc::saveEvent(refused)) << "a read-only calendar takes no event";
    refused.calendar = "calendar-nowhere";
    EXPECT_FALSE(pc::saveEvent(refused));
    EXPECT_EQ(pc::contents().events.size(), before + 1);
    EXPECT_TRUE(pc::removeEvent(e.identifier));
    EXPECT_FALSE(pc::removeEvent(e.identifier));
}

} // namespace
