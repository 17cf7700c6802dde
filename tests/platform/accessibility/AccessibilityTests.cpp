// The Accessibility tree of the simulated Mac: a walk of every app's extras
// menu bar, the errors the product tells apart, messaging timeouts on the
// virtual clock, element at a point, the press, trust and its prompt.
#include <functional>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/StateFile.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using ax::Element;
using ax::Error;

namespace {

class Accessibility : public SimMacTest {
protected:
    Element app(const std::string& bundle) {
        auto e = Element::application(pidOf(bundle));
        ax::setMessagingTimeout(e, 0.1f);
        return e;
    }
    Error children(Element app, ax::ElementList& out) {
        ax::AttrValue bar;
        Error e = ax::copyAttributeValue(app, "AXExtrasMenuBar", bar);
        if (e != Error::Success) return e;
        auto extras = std::get<Element>(bar);
        ax::setMessagingTimeout(extras, 0.1f);
        ax::AttrValue kids;
        e = ax::copyAttributeValue(extras, "AXChildren", kids);
        if (e == Error::Success) out = std::get<ax::ElementList>(kids);
        return e;
    }
};

TEST_F(Accessibility, AWalkReadsEveryItemOfTheDefaultBar) {
    int items = 0, visited = 0;
    for (auto& a : server().runningApps()) {
        auto e = Element::application(a.pid);
        ax::setMessagingTimeout(e, 0.1f);
        ++visited;
        ax::ElementList kids;
        if (children(e, kids) != Error::Success) continue;
        for (auto& k : kids) {
            ax::setMessagingTimeout(k, 0.1f);
            auto pos = ax::pointAttribute(k, "AXPosition");
            auto size = ax::sizeAttribute(k, "AXSize");
            ASSERT_TRUE(pos && size);
            EXPECT_DOUBLE_EQ(size->height, 24);
            ++items;
        }
    }
    EXPECT_EQ(items, 23);
    EXPECT_EQ(visited, 24);
}

TEST_F(Accessibility, ItemsAnswerTheirAttributesInCreationOrder) {
    ax::ElementList kids;
    ASSERT_EQ(children(app("com.zentrova.kestrelo"), kids), Error::Success);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXDescription"), "Kestrelo");
    EXPECT_GT(ax::pointAttribute(kids[0], "AXPosition")->x, ax::pointAttribute(kids[1], "AXPosition")->x);
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXRole"), "AXMenuBarItem");
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXSubrole"), "AXMenuExtra");
    // A missing identifier is unsupported; a missing title reads empty.
    Error err;
    EXPECT_FALSE(ax::stringAttribute(kids[0], "AXIdentifier", &err));
    EXPECT_EQ(err, Error::AttributeUnsupported);
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXTitle"), "");
    // The text item: empty description, the title carries the text.
    ASSERT_EQ(children(app("app.zentrova.quenlow"), kids), Error::Success);
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXDescription"), "");
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXTitle"), "CPU 12% MEM 61%");
    ASSERT_EQ(children(app("com.nordvpn.macos"), kids), Error::Success);
    EXPECT_EQ(ax::stringAttribute(kids[0], "AXIdentifier"), "nordMenuBarItem");
    // Reading twice gives equal handles.
    ax::ElementList again;
    children(app("com.nordvpn.macos"), again);
    EXPECT_EQ(kids[0], again[0]);
}

TEST_F(Accessibility, TheErrorsTheProductTellsApart) {
    ax::ElementList kids;
    ax::AttrValue v;
    // Finder has no items: no extras bar.
    EXPECT_EQ(children(app("com.apple.finder"), kids), Error::NoValue);
    // An accessory app has no menu bar of its own.
    EXPECT_EQ(ax::copyAttributeValue(app("com.getdropbox.dropbox"), "AXMenuBar", v), Error::AttributeUnsupported);
    // The legacy tool implements nothing.
    EXPECT_EQ(children(app("com.example.legacy"), kids), Error::NotImplemented);
    // A pid that runs nothing.
    EXPECT_EQ(ax::copyAttributeValue(Element::application(4'000'000), "AXTitle", v), Error::InvalidElement);
    // A relaunch makes the old item handles stale.
    ASSERT_EQ(children(app("com.zentrova.varnick"), kids), Error::Success);
    auto stale = kids[0];
    server().relaunch("com.zentrova.varnick");
    EXPECT_EQ(ax::copyAttributeValue(stale, "AXPosition", v), Error::InvalidElement);
    EXPECT_EQ(ax::performAction(stale, "AXPress"), Error::InvalidElement);
    // Untrusted: every call on other apps is refused at once.
    privacy::setIdentityForTests("com.example.untrusted");
    double before = Clock::uptime();
    EXPECT_EQ(children(app("com.getdropbox.dropbox"), kids), Error::APIDisabled);
    EXPECT_EQ(Clock::uptime(), before);
    EXPECT_FALSE(ax::isProcessTrusted());
}

// The front app's menu bar lists its menus where the bar draws them, the
// system menu first; an app in the background lists none, and an accessory
// app has a menu bar while it is in front.
TEST_F(Accessibility, TheFrontAppsMenuBarListsItsMenusWithTheirPlaces) {
    auto titlesOf = [&](const std::string& bundle) {
        std::vector<std::pair<std::string, Rect>> out;
        ax::AttrValue v;
        if (ax::copyAttributeValue(app(bundle), "AXMenuBar", v) != Error::Success) return out;
        const Element bar = std::get<Element>(v);
        if (ax::copyAttributeValue(bar, "AXChildren", v) != Error::Success) return out;
        for (const auto& t : std::get<ax::ElementList>(v)) {
            const auto at = ax::pointAttribute(t, "AXPosition");
            const auto size = ax::sizeAttribute(t, "AXSize");
            EXPECT_EQ(ax::stringAttribute(t, "AXRole"), "AXMenuBarItem");
            out.emplace_back(ax::stringAttribute(t, "AXTitle").value_or("?"), Rect{at.value_or(Point{}), size.value_or(Size{})});
        }
        return out;
    };
    const auto bar = server().bar();
    const auto finder = titlesOf("com.apple.finder");
    ASSERT_GE(finder.size(), 3u);
    EXPECT_EQ(finder[0].first, "Apple");
    EXPECT_EQ(finder[1].first, "Finder");
    EXPECT_EQ(finder, bar.menuTitles);
    for (size_t i = 1; i < finder.size(); ++i) {
        EXPECT_GT(finder[i].second.minX(), finder[i - 1].second.maxX()) << finder[i].first;
        EXPECT_EQ(finder[i].second.minY(), bar.top);
    }
    EXPECT_TRUE(titlesOf("com.getdropbox.dropbox").empty());
    ASSERT_TRUE(server().activate(pidOf("com.getdropbox.dropbox")));
    const auto dropbox = titlesOf("com.getdropbox.dropbox");
    ASSERT_GE(dropbox.size(), 2u);
    EXPECT_EQ(dropbox[1].first, "Dropbox");
    EXPECT_TRUE(titlesOf("com.apple.finder").empty()) << "a background app's menus are not on the bar";
}

TEST_F(Accessibility, RequestsCostTheAppsLatencyAndGiveUpAtTheTimeout) {
    auto dropbox = app("com.getdropbox.dropbox"); // 5 ms a request
    ax::AttrValue v;
    double t0 = Clock::uptime();
    EXPECT_EQ(ax::copyAttributeValue(dropbox, "AXTitle", v), Error::Success);
    EXPECT_NEAR(Clock::uptime() - t0, 0.005, 1e-6);
    // A hanging app fails after exactly the handle's timeout.
    ASSERT_EQ(server().setKnob("axHang", "com.getdropbox.dropbox"), "");
    t0 = Clock::uptime();
    EXPECT_EQ(ax::copyAttributeValue(dropbox, "AXTitle", v), Error::CannotComplete);
    EXPECT_NEAR(Clock::uptime() - t0, 0.1, 1e-6);
    // The timeout is per handle: the app's does not pass to its children.
    ASSERT_EQ(server().setKnob("axHang", ""), "");
    auto raw = Element::application(pidOf("com.getdropbox.dropbox"));
    ax::AttrValue bar;
    ASSERT_EQ(ax::copyAttributeValue(raw, "AXExtrasMenuBar", bar), Error::Success);
    EXPECT_FLOAT_EQ(std::get<Element>(bar).messagingTimeout(), ax::kDefaultMessagingTimeout);
}

TEST_F(Accessibility, AScriptedLatencyListIsUsedOneValuePerRequest) {
    // 0.05 s, then 0.3 s (over the 0.1 s timeout), then 0.01 s from then on.
    ASSERT_TRUE(server().setAxLatency("com.zentrova.prandel", {0.05, 0.3, 0.01}));
    auto p = app("com.zentrova.prandel");
    ax::AttrValue v;
    const std::pair<Error, double> expected[] = {
        {Error::Success, 0.05}, {Error::CannotComplete, 0.1}, {Error::Success, 0.01}, {Error::Success, 0.01}};
    for (auto& [err, cost] : expected) {
        double t0 = Clock::uptime();
        EXPECT_EQ(ax::copyAttributeValue(p, "AXTitle", v), err);
        EXPECT_NEAR(Clock::uptime() - t0, cost, 1e-6);
    }
}

TEST_F(Accessibility, ElementAtAPointFollowsWhatLiesThere) {
    auto sys = Element::systemWide();
    Element e;
    auto dropbox = item("com.getdropbox.dropbox");
    ASSERT_EQ(ax::copyElementAtPosition(sys, float(dropbox->axFrame.midX()), 18.5f, e), Error::Success);
    EXPECT_EQ(e.kind(), Element::Kind::StatusItem);
    EXPECT_EQ(e.pid(), dropbox->pid);
    EXPECT_EQ(ax::copyElementAtPosition(sys, 700, 18, e), Error::NoValue); // the notch
    ASSERT_EQ(ax::copyElementAtPosition(sys, 1239, 18, e), Error::Success); // a gap in the bar
    EXPECT_EQ(e.kind(), Element::Kind::MenuBar);
    EXPECT_EQ(e.pid(), pidOf("com.apple.finder"));
    ASSERT_EQ(ax::copyElementAtPosition(sys, 300, 300, e), Error::Success); // Finder's window
    EXPECT_EQ(e.kind(), Element::Kind::Window);
    EXPECT_EQ(ax::stringAttribute(e, "AXTitle"), "Recents");
    ASSERT_EQ(ax::copyElementAtPosition(sys, 1400, 900, e), Error::Success);
    EXPECT_EQ(e.kind(), Element::Kind::Desktop);
    privacy::setIdentityForTests("com.example.untrusted");
    EXPECT_EQ(ax::copyElementAtPosition(sys, 300, 300, e), Error::APIDisabled);
}

TEST_F(Accessibility, PressingAnItemLogsItAndOpensItsMenuWhereverItSits) {
    ax::ElementList kids;
    ASSERT_TRUE(server().applyPreset("crowded"));
    ASSERT_EQ(children(app("com.example.crowd12"), kids), Error::Success);
    EXPECT_LT(ax::pointAttribute(kids[0], "AXPosition")->x, -1); // off screen
    EXPECT_EQ(ax::performAction(kids[0], "AXPress"), Error::Success);
    auto log = server().pressLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].callerPid, getpid());
    int menus = 0;
    for (auto& w : server().windows())
        if (w.layer == 101) {
            ++menus;
            EXPECT_EQ(w.bounds.size, (Size{200, 120}));
        }
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(ax::performAction(kids[0], "AXShowMenu"), Error::ActionUnsupported);
}

TEST_F(Accessibility, TheTrustPromptAddsARecordSwitchedOffAndNeverGrants) {
    privacy::setIdentityForTests("com.example.newcomer");
    EXPECT_FALSE(ax::isProcessTrustedWithOptions(false));
    EXPECT_TRUE(privacy::prompts().empty());
    EXPECT_FALSE(ax::isProcessTrustedWithOptions(true));
    auto rec = privacy::record(privacy::Service::Accessibility, "com.example.newcomer");
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->allowed);
    EXPECT_EQ(privacy::prompts().size(), 1u);
    privacy::grant(privacy::Service::Accessibility, "com.example.newcomer");
    EXPECT_TRUE(ax::isProcessTrusted()); // seen at once
}

// Every request checks the grant, from a look at the grants kept for a
// moment; a revocation still stops the requests that follow: one made by this
// process at once, another process's (the file replaced and its change
// counted) within the look's 0.05 s. A grant after a revocation is seen at once.
TEST_F(Accessibility, ARevocationStopsTheRequestsThatFollow) {
    using privacy::Service;
    const std::string client = "com.example.app";
    struct Case {
        const char* what;
        std::function<void()> revoke;
        double seenWithin;
    };
    const Case cases[] = {
        {"switched off in System Settings", [&] { privacy::revoke(Service::Accessibility, client); }, 0},
        {"tccutil reset", [&] { privacy::reset(Service::Accessibility, client); }, 0},
        {"the process stands for another client", [] { privacy::setIdentityForTests("com.example.other"); }, 0},
        {"another process replaced the grants",
         [&] {
             const std::string records = R"({"records":[{"service":"Accessibility","client":")" + client +
                                         R"(","allowed":false}]})";
             ASSERT_TRUE(fs::writeAtomic(fs::join(fs::simmacRoot(), "privacy.json"), records));
             simstate::bumpGeneration(fs::simmacRoot(), "privacy.json");
         },
         0.05},
    };
    auto dropbox = app("com.getdropbox.dropbox");
    ax::AttrValue v;
    for (const Case& c : cases) {
        privacy::setIdentityForTests(client);
        ASSERT_TRUE(privacy::grant(Service::Accessibility, client));
        ASSERT_EQ(ax::copyAttributeValue(dropbox, "AXTitle", v), Error::Success) << c.what;
        ASSERT_TRUE(ax::isProcessTrusted()) << c.what;
        c.revoke();
        if (c.seenWithin > 0) Clock::advance(c.seenWithin);
        EXPECT_EQ(ax::copyAttributeValue(dropbox, "AXTitle", v), Error::APIDisabled) << c.what;
        EXPECT_FALSE(ax::isProcessTrusted()) << c.what;
    }
}

} // namespace

namespace {

TEST_F(Accessibility, ScriptedFrameReadsMoveOrFail) {
    ASSERT_TRUE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"steady", "+2", "fail"}));
    EXPECT_FALSE(server().setAxFrames("com.zentrova.varnick", "Item-0", {"wobble"}));
    ax::ElementList kids;
    ASSERT_EQ(children(app("com.zentrova.varnick"), kids), Error::Success);
    double x = item("com.zentrova.varnick")->axFrame.minX();
    EXPECT_EQ(ax::pointAttribute(kids[0], "AXPosition")->x, x);
    EXPECT_EQ(ax::pointAttribute(kids[0], "AXPosition")->x, x + 2);
    Error err;
    EXPECT_FALSE(ax::pointAttribute(kids[0], "AXPosition", &err));
    EXPECT_EQ(err, Error::CannotComplete);
}

} // namespace
