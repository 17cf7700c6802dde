#pragma once
// Delivery: a report posted to the service's "/report" and the reply turned
// into an outcome: sent with a reference code, refused with the service's
// words for the person, or failed. A report is kept in the outbox from just
// before its post until the service accepts or refuses it. Completions
// arrive off the main thread.
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/feedback/FeedbackIntent.hpp"

namespace orv::Feedback {

class SendOutcome {
public:
    enum class Kind { sent, refused, failed };
    static SendOutcome sent(std::string code) { return {Kind::sent, std::move(code)}; }
    static SendOutcome refused(std::string reply) { return {Kind::refused, std::move(reply)}; }
    static SendOutcome failed() { return {Kind::failed, {}}; }
    Kind kind() const { return kind_; }
    std::optional<std::string> code() const { return kind_ == Kind::sent ? std::optional(text_) : std::nullopt; }
    std::optional<std::string> refusal() const {
        return kind_ == Kind::refused ? std::optional(text_) : std::nullopt;
    }
    friend bool operator==(const SendOutcome&, const SendOutcome&) = default;

private:
    SendOutcome(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

inline constexpr const char* screenshotNotAttachedNote = "Screenshot didn't upload; your words were sent.";
// A refusal's words are cut to this many characters.
inline constexpr size_t kMaxRefusalCharacters = 300;

// What became of a report handed in by the composer.
struct Delivery {
    SendOutcome outcome;
    std::optional<std::string> screenshotNote; // only for a sent report whose picture did not go up
    std::optional<std::string> keptFile;       // the outbox file of a report not sent
    // A picture was given and did not go up, whatever became of the words: a
    // kept report goes again later without it.
    bool screenshotLeftOut = false;
};

// Uploads the picture (when given) and sends the report, off the main
// thread; `done` is called on the main queue. Without keys or a service
// address the outcome is failed at once, with nothing uploaded or saved.
void deliverOutcome(FeedbackIntent intent, std::string message, std::string contact,
                    std::optional<std::string> screenshot, std::function<void(Delivery)> done);
// The same, giving the code of a sent report (or nothing) and the note.
void deliver(FeedbackIntent intent, std::string message, std::string contact, std::optional<std::string> screenshot,
             std::function<void(std::optional<std::string> code, std::optional<std::string> note)> done);

// The outcome a reply to a report post means (status 0: no HTTP reply).
SendOutcome outcomeOfReply(long status, const std::string& body);

// Builds, saves and posts one report. No keys or no service address: failed
// at once, with nothing saved or posted. The outbox file stays when the post
// failed (its address is given then), and goes when the report was sent or
// refused; a sent report is counted for the idea nudge.
void sendOutcome(FeedbackIntent intent, const std::string& message, const std::string& contact,
                 const std::string& screenshotURL, const std::optional<std::string>& screenshotError,
                 std::function<void(SendOutcome outcome, std::optional<std::string> keptFile)> done);
void send(FeedbackIntent intent, const std::string& message, const std::string& contact,
          const std::string& screenshotURL, const std::optional<std::string>& screenshotError,
          std::function<void(std::optional<std::string> code)> done);
// Posts the bytes as they are, with "Bearer <token>" when a token is given.
void postOutcome(std::string bytes, std::optional<std::string> token, std::function<void(SendOutcome)> done);
void post(std::string bytes, std::optional<std::string> token, std::function<void(std::optional<std::string>)> done);
// The host's token, trimmed; nothing without a hook or for a blank one.
void currentAccountToken(std::function<void(std::optional<std::string>)> done);

// Sends the waiting reports again, one after the other, without a token;
// gives how many were sent. Only a regular file named by an upper-case UUID,
// at most 1 MB, holding a report of this app, not on its way in this process
// and either failed in this process or modified at least two minutes before
// `now` (another process's send may still be on its way), is posted;
// anything else is left alone. A sent or refused report's file goes.
void flushOutbox(double now, std::function<void(int sent)> done);
// Posted on the main queue when a resend delivers an outbox file: the
// object is the file's path, "code" the service's reference code. A composer
// that kept that file shows the report as sent rather than sending it twice.
inline constexpr const char* outboxDidSendNotification = "FeedbackOutboxDidSend";
// The running app's resend: once, `delay` seconds after launch, off the main
// thread.
void scheduleOutboxResend(double delay);
// How often the running app tries the waiting reports again on its own.
inline constexpr double outboxRetrySeconds = 3 * 3600;
// The running app's retries (once; main thread): every `outboxRetrySeconds`,
// and whenever the internet comes back, off the main thread.
void startOutboxRetries();
// Stops them (tests).
void stopOutboxRetries();

} // namespace orv::Feedback
