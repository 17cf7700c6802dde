#pragma once
// The system's web-authentication sheet: a private browser page shown as a
// sheet on one of the app's windows. An address of the session's callback
// scheme ends the sheet and goes to the session's completion, never to the
// app's URL handler. On the simulated Mac the page is a "private sheet" tab
// of the default browser's list (it shares nothing with the other tabs),
// which `simmac browser sign-in|deny|close|delete-account` drives.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/auth/AuthError.hpp"

namespace platform::ui {
class Window;
}
namespace platform::browser {
struct Tab;
}

namespace platform::auth {

class WebAuthSession : public std::enable_shared_from_this<WebAuthSession> {
public:
    // The return address, or an error; once, on the main queue.
    using Completion = std::function<void(std::optional<std::string> callbackURL, std::optional<AuthError> error)>;

    static std::shared_ptr<WebAuthSession> make(std::string url, std::string callbackScheme, Completion completion);
    ~WebAuthSession();
    WebAuthSession(const WebAuthSession&) = delete;
    WebAuthSession& operator=(const WebAuthSession&) = delete;

    // The window the sheet attaches to (the presentation anchor).
    void setPresentationAnchor(std::shared_ptr<platform::ui::Window> window);
    void setPrefersEphemeral(bool ephemeral) { ephemeral_ = ephemeral; }
    bool prefersEphemeral() const { return ephemeral_; }
    // False when no sheet can be shown: no anchor, the anchor already holds
    // a sheet, a session started before, or the page could not be opened.
    bool start();
    // Closes the sheet without calling the completion.
    void cancel();

    const std::string& identifier() const { return id_; }
    // The person's answer in the page: an address of the callback scheme
    // ends the session with it, nothing is the person closing the sheet
    // (error 1); any other address stays inside the sheet.
    void finishFromPage(const std::optional<std::string>& address);
    // The sheet window while it is up (tests, simmac).
    std::shared_ptr<platform::ui::Window> sheetWindow() const { return sheet_; }

private:
    WebAuthSession(std::string url, std::string scheme, Completion completion);
    void finish(std::optional<std::string> url, std::optional<AuthError> error);
    void takeDown();

    std::string id_, url_, scheme_;
    Completion completion_;
    std::weak_ptr<platform::ui::Window> anchor_;
    std::shared_ptr<platform::ui::Window> sheet_;
    std::optional<int> tab_;
    bool ephemeral_ = false, started_ = false, done_ = false;
};

// The person at a "private sheet" tab (simmac, tests): the page sends the
// sheet to `returnAddress`, or the person closes it (nothing). The sheet's
// app gets it through its own socket (or at once when it is this process).
// False with `why` when the tab is no sheet or its app is gone.
bool finishSheet(const platform::browser::Tab& tab, const std::optional<std::string>& returnAddress, std::string* why);

} // namespace platform::auth
