#include "platform/auth/WebAuthSession.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/auth/AuthEvents.hpp"
#include "platform/browser/Browser.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/net/Url.hpp"
#include "platform/notify/AppEvents.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace platform::auth {
namespace {


// The sessions of this process by identifier; main thread only.
std::map<std::string, std::weak_ptr<WebAuthSession>>& live() {
    static auto* m = new std::map<std::string, std::weak_ptr<WebAuthSession>>();
    return *m;
}

std::string lowerCased(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string schemeOf(const std::string& address) {
    const size_t colon = address.find(':');
    return colon == std::string::npos ? std::string() : lowerCased(address.substr(0, colon));
}

} // namespace

// The page's answer reaching the session: an address of its scheme ends it,
// no address is the person closing the sheet.
void deliverSheetAnswer(const std::string& session, const std::optional<std::string>& address) {
    const auto it = live().find(session);
    const auto s = it == live().end() ? nullptr : it->second.lock();
    if (!s) return;
    s->finishFromPage(address);
}

WebAuthSession::WebAuthSession(std::string url, std::string scheme, Completion completion)
    : id_(host::newUUID()), url_(std::move(url)), scheme_(std::move(scheme)), completion_(std::move(completion)) {}

std::shared_ptr<WebAuthSession> WebAuthSession::make(std::string url, std::string callbackScheme, Completion completion) {
    return std::shared_ptr<WebAuthSession>(new WebAuthSession(std::move(url), std::move(callbackScheme), std::move(completion)));
}

WebAuthSession::~WebAuthSession() {
    if (started_ && !done_) takeDown();
}

void WebAuthSession::setPresentationAnchor(std::shared_ptr<ui::Window> window) { anchor_ = window; }

bool WebAuthSession::start() {
    if (started_) return false;
    started_ = true;
    const auto anchor = anchor_.lock();
    const auto url = net::Url::parse(url_);
    if (!anchor || anchor->attachedSheet() || !url || !url->isPlainWebAddress() || scheme_.empty()) return false;
    browser::Tab page;
    page.address = url_;
    page.session = id_;
    page.owner = host::bundleIdentifier();
    page.callbackScheme = lowerCased(scheme_);
    page.pid = host::pid();
    tab_ = browser::openSheet(page);
    if (!tab_) return false;
    sheet_ = ui::Window::make({0, 0, 480, 560}, ui::style::titled);
    sheet_->setTitle(url->lowerHost());
    auto words = ui::TextField::label("A private browser page of " + url->lowerHost());
    words->setFrame({24, 500, 432, 24});
    sheet_->contentView()->addSubview(words);
    anchor->beginSheet(sheet_);
    live()[id_] = weak_from_this();
    armAuthEvents();
    return true;
}

void WebAuthSession::cancel() {
    if (!started_ || done_) return;
    done_ = true;
    takeDown();
}

void WebAuthSession::finishFromPage(const std::optional<std::string>& address) {
    if (!address) {
        finish(std::nullopt, AuthError{webAuthErrorDomain, webAuthCanceledLogin,
                                       "The operation couldn’t be completed. (" + std::string(webAuthErrorDomain) +
                                           " error 1.)"});
        return;
    }
    if (schemeOf(*address) != lowerCased(scheme_)) return; // the page goes on inside the sheet
    finish(*address, std::nullopt);
}

void WebAuthSession::finish(std::optional<std::string> url, std::optional<AuthError> error) {
    if (!started_ || done_) return;
    done_ = true;
    takeDown();
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    MainLoop::post([completion = std::move(completion), url = std::move(url), error = std::move(error)] {
        if (completion) completion(url, error);
    });
}

void WebAuthSession::takeDown() {
    live().erase(id_);
    if (tab_) (void)browser::close(*tab_);
    tab_.reset();
    if (!sheet_) return;
    if (const auto anchor = anchor_.lock(); anchor && anchor->attachedSheet() == sheet_)
        anchor->endSheet(sheet_);
    else
        sheet_->orderOut();
    sheet_.reset();
}

bool finishSheet(const browser::Tab& tab, const std::optional<std::string>& returnAddress, std::string* why) {
    const auto fail = [why](std::string sentence) {
        if (why) *why = std::move(sentence);
        return false;
    };
    if (!tab.privateSheet) return fail("tab " + std::to_string(tab.number) + " is not a private sheet");
    if (returnAddress && schemeOf(*returnAddress) != tab.callbackScheme)
        return fail("the page did not return to " + tab.callbackScheme + "://");
    if (tab.pid == host::pid()) {
        MainLoop::post([session = tab.session, returnAddress] { deliverSheetAnswer(session, returnAddress); });
        return true;
    }
    UserInfo info{{"session", tab.session}};
    if (returnAddress) info["url"] = *returnAddress;
    const auto sent = appevents::send(tab.owner, kSheetEvent, info);
    if (!sent) {
        (void)browser::close(tab.number); // its app is gone, and the sheet with it
        return fail(sent.error);
    }
    return true;
}

} // namespace platform::auth
