#pragma once
// The composer: one report chosen on three intent cards, written in a
// multi-line editor, with an optional picture of the app's window and an
// e-mail address, handed to delivery by Send. An accepted report turns the
// view into the success page (the reference code to copy, what happens
// next, Done), which stays for the view's life. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/feedback/FeedbackIntent.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class ScrollView;
class TextView;
class TextField;
} // namespace platform::ui

namespace orv {

class FeedbackView : public platform::ui::View {
public:
    static constexpr platform::Size idealSize{460, 580};
    // Bounds on what the person types.
    static constexpr size_t maxMessageBytes = 20000;
    static constexpr size_t maxContactBytes = 254;
    // How long the copy mark shows after a copy.
    static constexpr double copiedMarkSeconds = 1.8;
    // The store-credit page the reward line links to.
    static std::string storeCreditURL();

    // The composer, built: `onClose` is what closing does (the host's).
    static std::shared_ptr<FeedbackView> make(FeedbackIntent intent, std::optional<std::string> screenshot,
                                              std::function<void()> onClose);
    // Builds nothing until `make` has it owned (its controls hold it weakly).
    FeedbackView(FeedbackIntent intent, std::optional<std::string> screenshot, std::function<void()> onClose);
    ~FeedbackView() override;

    // ---- State
    FeedbackIntent intent() const { return intent_; }
    const std::string& message() const { return message_; }
    const std::string& contact() const { return contact_; }
    bool isSending() const { return sending_; }
    const std::optional<std::string>& code() const { return code_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    const std::optional<std::string>& screenshotNote() const { return screenshotNote_; }
    const std::optional<std::string>& screenshot() const { return screenshot_; }
    bool attachScreenshot() const { return attach_; }
    bool copiedCode() const { return copied_; }
    bool sealShown() const { return sealShown_; }
    bool messageFocused() const;
    // The trimmed message is not empty.
    bool hasMessage() const;

    // ---- What the person does (as the controls do)
    void selectIntent(FeedbackIntent intent);
    void setMessage(std::string text);
    void setContact(std::string text);
    void setAttachScreenshot(bool on);
    void submit();
    void copyCode(const std::string& code);
    // Runs the host's close action; the view never closes itself.
    void close();

    // The success page's sentence for a report sent with this intent and
    // trimmed contact.
    static std::string whatHappensNext(FeedbackIntent intent, const std::string& trimmedContact,
                                       const Feedback::Rewards& rewards, const std::string& productName);

    bool isFlipped() const override { return true; }
    void frameDidChange(const platform::Rect& oldFrame) override;

private:
    void rebuild();
    void buildForm();
    void buildSuccess();
    void messageChanged();

    FeedbackIntent intent_;
    std::string message_, contact_;
    bool sending_ = false;
    std::optional<std::string> code_, errorText_, screenshotNote_, screenshot_;
    bool attach_ = true, copied_ = false, sealShown_ = false;
    std::function<void()> onClose_;
    // What the accepted report was sent with.
    FeedbackIntent sentIntent_;
    std::string sentContact_;
    // The outbox file of this composer's last attempt that was not sent, and
    // the watch for a resend delivering it meanwhile.
    std::optional<std::string> keptFile_;
    // The note the success page shows when the outbox delivers `keptFile_`.
    std::optional<std::string> keptNote_;
    platform::ObserverToken keptFileSent_;
    void watchKeptFile();
    // Kept across rebuilds so focus and typing survive them.
    std::shared_ptr<platform::ui::ScrollView> editorScroll_;
    std::shared_ptr<platform::ui::TextView> editor_;
    std::shared_ptr<platform::ui::TextField> contactField_;
    std::shared_ptr<View> placeholder_;
    bool built_ = false;
    // The form's scroll area, how far it was scrolled (kept across
    // rebuilds), and whether the next build brings the error banner into view.
    std::weak_ptr<platform::ui::ScrollView> formArea_;
    double formOffset_ = 0;
    bool revealError_ = false;
};

} // namespace orv
