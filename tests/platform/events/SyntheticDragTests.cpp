// The one synthetic drag: the events it posts, their pauses, a path that is
// never built up front, and the button and Command let go on every way out.
#include <vector>

#include "platform/events/SyntheticDrag.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using events::EventType;
using events::SyntheticDrag;

namespace {

class SyntheticDragTest : public SimMacTest {
protected:
    std::shared_ptr<events::EventSource> source = events::EventSource::create(events::SourceState::HIDSystem);

    static std::vector<EventType> types() {
        std::vector<EventType> out;
        for (const auto& r : events::postLog()) out.push_back(r.event.type);
        return out;
    }
    static bool commandHeld() {
        return events::EventSource::flagsState(events::SourceState::CombinedSession) & events::kFlagCommand;
    }
};

TEST_F(SyntheticDragTest, EachStyleShapesTheSameDrag) {
    struct Case {
        const char* name;
        events::DragStyle style;
        std::vector<EventType> expected;
        std::vector<double> pauses;
    };
    events::DragStyle keyed;
    keyed.approachPause = 0.06, keyed.commandPause = 0.03, keyed.holdPause = 0.25, keyed.stepPause = 0.016;
    keyed.settlePause = 0.06, keyed.releasePause = 0.03, keyed.steps = 2, keyed.holdCommandKey = true;
    events::DragStyle onto;
    onto.approachPause = 0.12, onto.holdPause = 0.16, onto.stepPause = 0.018, onto.settlePause = 0.18;
    onto.releasePause = 0.4, onto.steps = 2, onto.stepOntoTarget = true, onto.commandOnApproach = true;
    const Case cases[] = {
        {"Command held as a key",
         keyed,
         {EventType::MouseMoved, EventType::FlagsChanged, EventType::LeftMouseDown, EventType::LeftMouseDragged,
          EventType::LeftMouseDragged, EventType::LeftMouseUp, EventType::FlagsChanged},
         {0.06, 0.03, 0.25, 0.016, 0.076, 0.03, 0.0}},
        {"a last step onto the target",
         onto,
         {EventType::MouseMoved, EventType::LeftMouseDown, EventType::LeftMouseDragged, EventType::LeftMouseDragged,
          EventType::LeftMouseDragged, EventType::LeftMouseUp},
         {0.12, 0.16, 0.018, 0.018, 0.18, 0.4}},
    };
    for (const Case& c : cases) {
        events::clearPostLog();
        SyntheticDrag drag(source, {1000, 12}, {900, 12}, c.style);
        std::vector<double> pauses;
        drag.run([&](double s) { pauses.push_back(s); });
        EXPECT_EQ(types(), c.expected) << c.name;
        ASSERT_EQ(pauses.size(), c.pauses.size()) << c.name;
        for (size_t i = 0; i < pauses.size(); ++i) EXPECT_NEAR(pauses[i], c.pauses[i], 1e-9) << c.name << " " << i;
        const auto log = events::postLog();
        EXPECT_EQ(log.front().event.flags, c.style.commandOnApproach ? events::kFlagCommand : 0u) << c.name;
        EXPECT_DOUBLE_EQ(log.back().event.location.x, 900) << c.name;
        EXPECT_FALSE(commandHeld()) << c.name;
        EXPECT_FALSE(drag.advance()) << c.name;
    }
}

TEST_F(SyntheticDragTest, AnAbsurdStepCountIsCappedAndThePathIsWalkedNotBuilt) {
    events::DragStyle style;
    style.steps = int64_t(1) << 60;
    events::clearPostLog();
    SyntheticDrag drag(source, {0, 12}, {1000, 12}, style);
    EXPECT_EQ(drag.steps(), events::kMaxDragSteps);
    for (int i = 0; i < 3; ++i) drag.advance(); // approach, press, the first step
    const auto log = events::postLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_DOUBLE_EQ(log[2].event.location.x, 1000.0 / double(events::kMaxDragSteps));
    EXPECT_DOUBLE_EQ(events::dragPoint({0, 12}, {1000, 12}, events::kMaxDragSteps, events::kMaxDragSteps).x, 1000);
    EXPECT_DOUBLE_EQ(events::dragPoint({0, 12}, {1000, 12}, 1, 0).x, 1000);
    EXPECT_EQ(events::cappedSteps(0), 1);
    EXPECT_EQ(events::cappedSteps(-5), 1);
}

TEST_F(SyntheticDragTest, AbandonedOrDroppedMidwayTheButtonAndCommandAreLetGo) {
    events::DragStyle style;
    style.steps = 8;
    style.holdCommandKey = true;
    for (bool dropped : {false, true}) {
        events::clearPostLog();
        {
            SyntheticDrag drag(source, {1000, 12}, {900, 12}, style);
            for (int i = 0; i < 5; ++i) drag.advance(); // approach, Command, press, two steps
            EXPECT_TRUE(drag.pressed());
            EXPECT_TRUE(commandHeld());
            if (!dropped) drag.abandon();
        }
        const auto log = events::postLog();
        ASSERT_EQ(log.size(), 7u);
        EXPECT_EQ(log[5].event.type, EventType::LeftMouseUp);
        EXPECT_DOUBLE_EQ(log[5].event.location.x, 975); // where the pointer was, not the target
        EXPECT_EQ(log[6].event.type, EventType::FlagsChanged);
        EXPECT_FALSE(commandHeld());
    }
}

} // namespace
