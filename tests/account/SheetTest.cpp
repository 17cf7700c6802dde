// The web-authentication sheet: the sign-in when the app's scheme is not
// registered, a link attempt that both the sheet and the scheme can end,
// and the account's data page; against the hand-released client and end to
// end against the simulated service.
#include "tests/account/AccountTestSupport.hpp"

#include "platform/auth/WebAuthSession.hpp"
#include "platform/browser/Browser.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Window.hpp"

namespace {

using namespace accounttest;
namespace as = platform::net::accountservice;
namespace br = platform::browser;

class SheetTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        platform::ui::feedback::resetForTests();
        Z::setBrowserReturnWired(true);
        // The bundle does not claim the scheme: the sheet is the way.
        Z::testing::setRegisteredSchemes(std::vector<std::string>{});
        window = platform::ui::Window::make({100, 100, 600, 400});
        window->setTitle("Settings");
        openGates();
    }
    void TearDown() override {
        Z::testing::reset();
        // A sheet left on the window stays the app's key window after the
        // window is released, and a later sign-in would anchor on it.
        if (auto sheet = window->attachedSheet()) window->endSheet(sheet);
        window.reset();
        AccountTest::TearDown();
    }
    std::optional<br::Tab> sheetTab() {
        for (const auto& t : br::tabs())
            if (t.privateSheet) return t;
        return std::nullopt;
    }
    std::string sheetState() {
        const auto tab = sheetTab();
        const auto url = tab ? platform::net::Url::parse(tab->address) : std::nullopt;
        return url ? platform::net::queryValue(url->query, "state").value_or("") : std::string();
    }
    // The page sends the sheet to `address` (nothing: the person closes it).
    void pageReturns(const std::optional<std::string>& address) {
        const auto tab = sheetTab();
        ASSERT_TRUE(tab);
        std::string why;
        ASSERT_TRUE(platform::auth::finishSheet(*tab, address, &why)) << why;
        drain();
    }
    bool openedInBrowser() {
        for (const auto& act : platform::ui::feedback::recorded())
            if (act.rfind("open https://", 0) == 0) return true;
        return false;
    }

    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(SheetTest, AnUnregisteredSchemeSignsInThroughAPrivateSheetOnTheWindow) {
    Outcome o;
    Z::signIn(window.get(), std::nullopt, into(o));
    const auto tab = sheetTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->address.rfind("https://accounts.zentrova.com/native/authorize?app=trovanel&callback=orvelline://auth&state=", 0), 0u);
    EXPECT_EQ(tab->callbackScheme, "orvelline");
    ASSERT_TRUE(window->attachedSheet());
    EXPECT_EQ(window->attachedSheet()->title(), "accounts.zentrova.com");
    EXPECT_FALSE(openedInBrowser()) << "the sheet shares nothing with the browser";
    EXPECT_TRUE(Z::personSignInPending());
    static_assert(Z::sheetIsEphemeral);

    // The return goes to the sheet's session, not to the app's URL handler.
    pageReturns("orvelline://auth?state=" + sheetState() + "&code=the-code");
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(sheetTab());
    EXPECT_FALSE(Z::testing::sheetLive());
    ASSERT_EQ(transport.held.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(transport.held.front().request.body)["code"], "the-code");
    const std::string token = freshToken();
    transport.answer(200, nlohmann::json{{"account_token", token}, {"email", "ada@example.com"}}.dump());
    drain();
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(digest(o.token.value_or("")), digest(token));
    EXPECT_EQ(Z::email(), "ada@example.com");
    EXPECT_FALSE(Z::personSignInPending());
}

TEST_F(SheetTest, EveryOtherEndOfTheSheet) {
    struct Row {
        std::string name;
        std::optional<std::string> address; // nothing: the person closes the sheet
        bool withState;
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {"closed", std::nullopt, false, std::nullopt},
        {"no state", "orvelline://auth?code=c", false, "Sign-in could not be verified"},
        {"another state", "orvelline://auth?state=OTHER&code=c", false, "Sign-in could not be verified"},
        {"empty code", "orvelline://auth?code=", true, "Sign-in could not be verified"},
        {"refused", "orvelline://auth?error=access_denied&error_description=The+user+said+no", true,
         "Sign-in could not be verified"},
    };
    for (const Row& r : rows) {
        Outcome o;
        Z::signIn(window.get(), std::nullopt, into(o));
        std::string address = r.address.value_or("");
        if (r.withState) address.insert(address.find('?') + 1, "state=" + sheetState() + "&");
        pageReturns(r.address ? std::optional(address) : std::nullopt);
        drain();
        EXPECT_EQ(o.calls, 1) << r.name;
        EXPECT_FALSE(o.token) << r.name;
        EXPECT_EQ(o.message, r.message) << r.name;
        EXPECT_FALSE(window->attachedSheet()) << r.name;
        EXPECT_TRUE(transport.held.empty()) << r.name;
    }
    // No sheet can be shown on a window that already holds one.
    window->beginSheet(platform::ui::Window::make({0, 0, 200, 100}));
    Outcome o;
    Z::signIn(window.get(), std::nullopt, into(o));
    drain();
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.message, "Could not open the sign-in window");
    EXPECT_FALSE(sheetTab());
    EXPECT_FALSE(Z::personSignInPending());
}

TEST_F(SheetTest, ALinkAttemptEndsOnceWhetherTheReturnOrTheSheetComesFirst) {
    // The e-mailed link returns through the scheme and closes the sheet.
    Outcome o;
    Z::signIn(window.get(), orv::ZentrovaSignInMethod::link, into(o));
    const auto tab = sheetTab();
    ASSERT_TRUE(tab);
    EXPECT_NE(tab->address.find("&door=link"), std::string::npos);
    const std::string state = sheetState();
    EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + state + "&code=c"));
    transport.answer(200, R"({"error":"invalid_grant"})");
    drain();
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.message, "invalid_grant");
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_FALSE(sheetTab());

    // The sheet closed first: the attempt ends with it and a late return is stale.
    Outcome p;
    Z::signIn(window.get(), orv::ZentrovaSignInMethod::link, into(p));
    const std::string second = sheetState();
    pageReturns(std::nullopt);
    EXPECT_FALSE(Z::testing::pendingBrowserAttempt());
    EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + second + "&code=c"));
    drain();
    EXPECT_EQ(p.calls, 1);
    EXPECT_FALSE(p.message);
    EXPECT_TRUE(transport.held.empty());
}

// The data page and sign-in against the simulated service.
class SheetServiceTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        Z::testing::setTransport(nullptr);
    }
    void settle() { ASSERT_TRUE(orvtest::settleOffMainWork()); }
    void signInOnTheSheet() {
        Outcome o;
        Z::signIn(window.get(), std::nullopt, into(o));
        const auto tab = sheetTab();
        ASSERT_TRUE(tab);
        std::string why;
        const auto back = as::signInOnPage(tab->address, "ada@example.com", &why);
        ASSERT_TRUE(back) << why;
        pageReturns(*back);
        settle();
        ASSERT_EQ(o.calls, 1);
        ASSERT_FALSE(o.message) << *o.message;
        ASSERT_TRUE(Z::signedIn());
    }
};

TEST_F(SheetServiceTest, TheDataSheetTellsWhetherTheAccountWasDeleted) {
    signInOnTheSheet();
    EXPECT_EQ(as::accounts().front().liveSessions, 1);

    // Closed by the person: the renewal still works, nothing was deleted.
    std::optional<bool> closed;
    Z::openYourData(window.get(), [&](bool deleted) { closed = deleted; });
    ASSERT_TRUE(sheetTab());
    EXPECT_EQ(sheetTab()->address, "https://accounts.zentrova.com/account?app=trovanel#data");
    // A second sheet is refused while one is up.
    std::optional<bool> refused;
    Z::openYourData(window.get(), [&](bool deleted) { refused = deleted; });
    drain();
    EXPECT_EQ(refused, false);
    pageReturns(std::nullopt);
    settle();
    EXPECT_EQ(closed, false);
    EXPECT_TRUE(Z::signedIn());

    // "Delete my account" on the page: the renewal is refused, this Mac signs out.
    std::optional<bool> gone;
    Z::openYourData(window.get(), [&](bool deleted) { gone = deleted; });
    std::string why;
    const auto next = as::deleteAccountOnPage(sheetTab()->address, "ada@example.com", &why);
    ASSERT_TRUE(next) << why;
    pageReturns(*next);
    settle();
    EXPECT_EQ(gone, true);
    EXPECT_FALSE(Z::signedIn());
    EXPECT_EQ(as::accounts().front().state, "deleted");
    EXPECT_FALSE(window->attachedSheet());
}

} // namespace
