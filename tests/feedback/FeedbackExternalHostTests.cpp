// The owner process's front window read from a window list, and that without
// an owner nothing is hosted and the focus goes nowhere.
#include <gtest/gtest.h>

#include "Orvelline/feedback/FeedbackExternalHost.hpp"
#include "platform/ui/Application.hpp"

using platform::Rect;
using platform::Value;
using platform::ValueDict;

namespace {

Value entry(int pid, double x, double y, double w, double h, std::optional<double> alpha = 1, int layer = 0) {
    ValueDict d{{"kCGWindowOwnerPID", Value::numberInt(pid)},
                {"kCGWindowLayer", Value::numberInt(layer)},
                {"kCGWindowBounds", Value(ValueDict{{"X", Value::numberReal(x)},
                                                    {"Y", Value::numberReal(y)},
                                                    {"Width", Value::numberReal(w)},
                                                    {"Height", Value::numberReal(h)}})}};
    if (alpha) d["kCGWindowAlpha"] = Value::numberReal(*alpha);
    return Value(std::move(d));
}

TEST(FeedbackExternalHost, TheOwnersFrontWindowIsTheFirstThatQualifies) {
    using orv::FeedbackExternalHost::frontWindowFrame;
    const int owner = 4242;
    struct Row {
        const char* what;
        std::vector<Value> list;
        std::optional<Rect> frame;
    };
    ValueDict noLayer = *entry(owner, 0, 0, 500, 500).asDictionary();
    noLayer.erase("kCGWindowLayer");
    ValueDict textBounds = *entry(owner, 0, 0, 500, 500).asDictionary();
    textBounds["kCGWindowBounds"] = Value(ValueDict{{"X", Value("0")}, {"Y", Value::numberInt(0)},
                                                    {"Width", Value::numberInt(500)}, {"Height", Value::numberInt(500)}});
    const Row rows[] = {
        {"the frame turned to bottom-left", {entry(owner, 100, 50, 800, 600)}, Rect{100, 350, 800, 600}},
        {"a narrow front window passed over",
         {entry(owner, 0, 0, 250, 400), entry(owner, 10, 20, 300, 200)}, Rect{10, 780, 300, 200}},
        {"the smallest that qualifies", {entry(owner, 0, 0, 280, 120)}, Rect{0, 880, 280, 120}},
        {"too short", {entry(owner, 0, 0, 400, 119)}, std::nullopt},
        {"too narrow", {entry(owner, 0, 0, 279, 400)}, std::nullopt},
        {"transparent, then another app's", {entry(owner, 0, 0, 500, 500, 0.0), entry(7, 0, 0, 500, 500)}, std::nullopt},
        {"no alpha qualifies", {entry(owner, 0, 0, 500, 500, std::nullopt)}, Rect{0, 500, 500, 500}},
        {"layer 1", {entry(owner, 0, 0, 500, 500, 1, 1)}, std::nullopt},
        {"no layer", {Value(noLayer)}, std::nullopt},
        {"bounds not numbers", {Value(textBounds)}, std::nullopt},
        {"entries that are not dictionaries", {Value("window"), Value::numberInt(owner)}, std::nullopt},
        {"a pid as text", {Value(ValueDict{{"kCGWindowOwnerPID", Value("4242")}})}, std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(frontWindowFrame(row.list, owner, 1000), row.frame) << row.what;
}

TEST(FeedbackExternalHost, WithoutAnOwnerNothingIsHosted) {
    orv::FeedbackExternalHost::setOwnerPID(std::nullopt);
    EXPECT_FALSE(orv::FeedbackExternalHost::isHosting());
    EXPECT_FALSE(orv::FeedbackExternalHost::ownerWindowFrame());
    auto& app = platform::ui::Application::shared();
    const bool wasActive = app.isActive();
    orv::FeedbackExternalHost::returnToOwner();
    EXPECT_EQ(app.isActive(), wasActive);
}

} // namespace
