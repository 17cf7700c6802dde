#include "Orvelline/feedback/FeedbackView.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackControls.hpp"
#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "Orvelline/feedback/FeedbackOutbox.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/ProgressIndicator.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/TextView.hpp"
#include "platform/ui/VisualEffectView.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextStyle;
using namespace platform::ui;

namespace {

constexpr const char* kFailedText = "Couldn't send. Check your connection and try again.";
// Texts from the service are shown cut to this many characters.
constexpr size_t kMaxShownCharacters = 500;
constexpr double kWidth = 460;
constexpr double kMargin = 20;

// At most `n` characters (code points) of `s`, as plain text.
std::string fbCut(const std::string& s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (count++ == n) return s.substr(0, i);
    }
    return s;
}

// At most `n` bytes of `s`, ending on a character boundary.
std::string fbCutBytes(std::string s, size_t n) {
    if (s.size() <= n) return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

} // namespace

std::string FeedbackView::storeCreditURL() {
    if (auto url = platform::host::infoString("ZentrovaCashURL"); url && url->rfind("https://", 0) == 0) return *url;
    return "https://www.zentrova.com/cash";
}

FeedbackView::FeedbackView(FeedbackIntent intent, std::optional<std::string> screenshot, std::function<void()> onClose)
    : View(Rect{0, 0, idealSize.width, idealSize.height}), intent_(intent), contact_(Feedback::contactEmail()),
      screenshot_(std::move(screenshot)), attach_(Feedback::snapshotAttachedByDefault()), onClose_(std::move(onClose)),
      sentIntent_(intent) {
    if (contact_.size() > maxContactBytes) contact_.clear();
    layer().backgroundColor = Color::windowBackground();
    editorScroll_ = TextView::scrollable({0, 0, kWidth - 2 * kMargin - 24, 120 - 16});
    editor_ = TextView::in(*editorScroll_);
    editor_->setMaximumLength(maxMessageBytes);
    editor_->setFont(fbFont(TextStyle::Body));
    editor_->setTextInset({5, 8});
    editorScroll_->setDrawsBackground(false);
    editor_->onTextChange = [this](TextView& v) {
        message_ = v.text();
        messageChanged();
    };
    contactField_ = TextField::field(contact_);
    contactField_->setBezeled(false);
    contactField_->setFont(fbFont(TextStyle::Body));
    contactField_->onTextChange = [this](TextField& f) {
        if (f.text().size() > maxContactBytes) f.setText(fbCutBytes(f.text(), maxContactBytes));
        contact_ = f.text();
    };
}

std::shared_ptr<FeedbackView> FeedbackView::make(FeedbackIntent intent, std::optional<std::string> screenshot,
                                                 std::function<void()> onClose) {
    auto view = std::make_shared<FeedbackView>(intent, std::move(screenshot), std::move(onClose));
    view->rebuild();
    return view;
}

FeedbackView::~FeedbackView() {
    platform::NotificationCenter::defaultCenter().removeObserver(keptFileSent_);
    editor_->onTextChange = nullptr;
    editor_->onFocusChange = nullptr;
    contactField_->onTextChange = nullptr;
}

bool FeedbackView::messageFocused() const { return editor_->isFirstResponder(); }

bool FeedbackView::hasMessage() const { return !Feedback::trimmed(message_).empty(); }

void FeedbackView::selectIntent(FeedbackIntent intent) {
    if (intent == intent_) return;
    intent_ = intent;
    rebuild();
}

void FeedbackView::setMessage(std::string text) {
    editor_->setText(std::move(text));
    message_ = editor_->text();
    messageChanged();
}

void FeedbackView::setContact(std::string text) {
    contactField_->setText(std::move(text));
    if (contactField_->onTextChange) contactField_->onTextChange(*contactField_);
}

void FeedbackView::setAttachScreenshot(bool on) {
    if (attach_ == on) return;
    attach_ = on;
    rebuild();
}

void FeedbackView::messageChanged() {
    // The placeholder looks at the text as it is; Send and the hint at the
    // trimmed text: only a change of either rebuilds the form.
    if (placeholder_) placeholder_->setHidden(!message_.empty());
    const bool enabled = hasMessage() && !sending_;
    if (auto* send = dynamic_cast<Button*>(findView("feedback.send")); send && send->isEnabled() != enabled) rebuild();
}

void FeedbackView::close() {
    if (onClose_) onClose_();
}

std::string FeedbackView::whatHappensNext(FeedbackIntent intent, const std::string& trimmedContact,
                                          const Feedback::Rewards& rewards, const std::string& productName) {
    switch (intent) {
    case FeedbackIntent::praise: return "It goes straight to the people who build " + productName + ".";
    case FeedbackIntent::bug:
        if (trimmedContact.empty()) return "We triage every report. Hang onto the code above; it's your reference.";
        return fbCut(rewards.copy.confirm_bug, kMaxShownCharacters) + " " + trimmedContact + ".";
    case FeedbackIntent::idea:
        if (trimmedContact.empty()) return "We read every idea. Hang onto the code above; it's your reference.";
        return fbCut(rewards.copy.confirm_idea, kMaxShownCharacters) + " " + trimmedContact + ".";
    }
    return {};
}

void FeedbackView::submit() {
    if (sending_ || !hasMessage() || code_) return;
    sending_ = true;
    errorText_.reset();
    // Everything sent is taken now: later edits change nothing of this report.
    const std::string message = Feedback::trimmed(message_);
    const std::string contact = Feedback::trimmed(contact_);
    const std::optional<std::string> shot = attach_ ? screenshot_ : std::nullopt;
    const FeedbackIntent intent = intent_;
    // One composer leaves at most one report waiting: a new attempt replaces
    // the file of the last one that was not sent.
    FeedbackOutbox::remove(keptFile_);
    keptFile_.reset();
    rebuild();
    std::weak_ptr<View> weak = weak_from_this();
    Feedback::deliverOutcome(intent, message, contact, shot, [weak, intent, contact](Feedback::Delivery d) {
        if (d.outcome.kind() == Feedback::SendOutcome::Kind::sent) Feedback::rememberContact(contact);
        auto self = std::static_pointer_cast<FeedbackView>(weak.lock());
        if (!self) return;
        self->sending_ = false;
        self->screenshotNote_ = d.screenshotNote;
        switch (d.outcome.kind()) {
        case Feedback::SendOutcome::Kind::sent:
            self->sentIntent_ = intent;
            self->sentContact_ = contact;
            self->code_ = d.outcome.code();
            break;
        case Feedback::SendOutcome::Kind::refused:
            self->errorText_ = fbCut(d.outcome.refusal().value_or(""), kMaxShownCharacters);
            self->revealError_ = true;
            break;
        case Feedback::SendOutcome::Kind::failed:
            self->errorText_ = kFailedText;
            self->keptFile_ = d.keptFile;
            self->keptNote_ = d.screenshotLeftOut ? std::optional<std::string>(Feedback::screenshotNotAttachedNote)
                                                  : std::nullopt;
            self->sentIntent_ = intent;
            self->sentContact_ = contact;
            self->revealError_ = true;
            self->watchKeptFile();
            break;
        }
        self->rebuild();
    });
}

// The running app retries waiting reports on its own; once it delivers the
// one this composer failed to send, the composer shows it sent, so a second
// press of Send cannot file the same words twice.
void FeedbackView::watchKeptFile() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(keptFileSent_);
    keptFileSent_ = {};
    if (!keptFile_) return;
    std::weak_ptr<View> weak = weak_from_this();
    keptFileSent_ = center.addObserver(
        Feedback::outboxDidSendNotification, *keptFile_, platform::Delivery::MainQueue,
        [weak](const platform::Notification& n) {
            auto self = std::static_pointer_cast<FeedbackView>(weak.lock());
            if (!self || self->sending_ || self->code_ || self->keptFile_ != n.objectString()) return;
            self->keptFile_.reset();
            self->errorText_.reset();
            // The resend carried the words only when the picture had not gone up.
            self->screenshotNote_ = self->keptNote_;
            self->code_ = n.stringValue("code").value_or("");
            self->rebuild();
        });
}

void FeedbackView::copyCode(const std::string& code) {
    PasteboardItem item;
    item.setString(code, Pasteboard::stringType);
    Pasteboard::general().clearContents();
    Pasteboard::general().writeItems({item});
    copied_ = true;
    rebuild();
    // Each press resets on its own: the first press's reset ends the mark.
    std::weak_ptr<View> weak = weak_from_this();
    platform::MainLoop::postAfter(copiedMarkSeconds, [weak] {
        auto self = std::static_pointer_cast<FeedbackView>(weak.lock());
        if (!self || !self->copied_) return;
        self->copied_ = false;
        self->rebuild();
    });
}

void FeedbackView::frameDidChange(const Rect& oldFrame) {
    if (built_ && (oldFrame.width() != frame().width() || oldFrame.height() != frame().height())) rebuild();
}

void FeedbackView::rebuild() {
    Window* w = window();
    View* focus = w ? w->firstResponder() : nullptr;
    const bool editorFocused = focus == editor_.get();
    const bool contactFocused = focus == contactField_.get();
    // A control may be rebuilding from its own action: the old tree lives
    // until the loop's next turn.
    if (auto area = formArea_.lock()) formOffset_ = area->scrollOffset();
    formArea_.reset();
    auto old = subviews();
    removeAllSubviews();
    platform::MainLoop::post([old = std::move(old)] {});
    placeholder_.reset();
    built_ = true;
    if (code_) buildSuccess();
    else buildForm();
    // Views kept across rebuilds keep the keyboard.
    if (w && editorFocused && editor_->window() == w) w->makeFirstResponder(editor_.get());
    if (w && contactFocused && contactField_->window() == w) w->makeFirstResponder(contactField_.get());
    setNeedsDisplay();
}

void FeedbackView::buildForm() {
    const double width = bounds().width();
    const double inner = width - 2 * kMargin;
    const Color accent = fbAccent();
    std::weak_ptr<View> weakSelf = weak_from_this();
    auto run = [weakSelf](std::function<void(FeedbackView&)> fn) {
        return [weakSelf, fn = std::move(fn)](Control&) {
            if (auto self = std::static_pointer_cast<FeedbackView>(weakSelf.lock())) fn(*self);
        };
    };

    // ---- Header
    auto header = fbBox({0, 0, width, 0}, 0, std::nullopt);
    auto title = fbLabel("Make " + Feedback::productName() + " better", fbFont(TextStyle::Title3, FontWeight::Semibold),
                         Color::label());
    auto subtitle = fbLabel("Goes straight to the people who build it.", fbFont(TextStyle::Subheadline),
                            Color::secondaryLabel());
    // The window's title bar holds the one close.
    const double titleWidth = inner;
    title->setFrame({kMargin, 18, std::min(titleWidth, title->frame().width()), title->frame().height()});
    subtitle->setFrame({kMargin, title->frame().maxY() + 3, std::min(titleWidth, subtitle->frame().width()),
                        subtitle->frame().height()});
    header->setFrameSize({width, subtitle->frame().maxY() + 12});
    header->addSubview(title);
    header->addSubview(subtitle);

    // ---- The column
    auto column = fbBox({0, 0, width, 0}, 0, std::nullopt);
    double y = 4;
    auto place = [&](const std::shared_ptr<View>& v) {
        v->setFrameOrigin({kMargin, y});
        column->addSubview(v);
        y = v->frame().maxY() + 14;
    };

    // Intent picker
    auto picker = fbBox({0, 0, inner, FbIntentCard::height()}, 0, std::nullopt);
    const double cardWidth = (inner - 2 * 10) / 3;
    double x = 0;
    for (FeedbackIntent i : allIntents()) {
        auto card = std::make_shared<FbIntentCard>(Rect{x, 0, cardWidth, FbIntentCard::height()}, i, i == intent_);
        card->setIdentifier("feedback.card." + std::string(rawValue(i)));
        card->action = run([i](FeedbackView& v) { v.selectIntent(i); });
        picker->addSubview(card);
        x += cardWidth + 10;
    }
    place(picker);

    // Message editor
    const bool focused = editor_->isFirstResponder();
    auto editorBox = fbBox({0, 0, inner, 120}, 14, Color::controlBackground(), focused ? 1.5 : 1,
                           focused ? accent.withAlpha(0.55) : Color::label().withAlpha(0.06));
    auto scrollView = editorScroll_;
    scrollView->removeFromSuperview();
    scrollView->setFrame({12, 8, inner - 24, 120 - 16});
    editor_->setAccessibilityLabel(std::string(prompt(intent_)));
    editorBox->addSubview(scrollView);
    auto placeholder = fbLabel(std::string(prompt(intent_)), fbFont(TextStyle::Body), Color::secondaryLabel(),
                               inner - 34);
    placeholder->setFrameOrigin({17, 16});
    placeholder->setIgnoresHits(true);
    placeholder->setHidden(!message_.empty());
    editorBox->addSubview(placeholder);
    placeholder_ = placeholder;
    std::weak_ptr<View> weakBox = editorBox;
    editorBox->onMouseDown = [weakSelf](View&, const Event&) {
        auto self = std::static_pointer_cast<FeedbackView>(weakSelf.lock());
        if (self && self->window()) self->window()->makeFirstResponder(self->editor_.get());
        return true;
    };
    editor_->onFocusChange = [weakBox, accent](TextView&, bool on) {
        auto box = weakBox.lock();
        if (!box) return;
        box->layer().borderWidth = on ? 1.5 : 1;
        box->layer().borderColor = on ? accent.withAlpha(0.55) : Color::label().withAlpha(0.06);
        box->setNeedsDisplay();
    };
    place(editorBox);

    // Snapshot row
    if (screenshot_) {
        auto row = fbBox({0, 0, inner, 64}, 14, Color::controlBackground());
        double left = 12;
        if (auto thumb = fbThumbnail(*screenshot_, 40)) {
            thumb->setFrameOrigin({12, 12});
            row->addSubview(thumb);
            left = 12 + 40 + 12;
        }
        auto toggle = Switch::make(attach_, run([](FeedbackView& v) { v.setAttachScreenshot(!v.attachScreenshot()); }));
        toggle->setAccessibilityLabel("Attach snapshot");
        toggle->setTintColor(accent);
        toggle->setFrame({inner - 12 - Switch::naturalSize.width, 32 - Switch::naturalSize.height / 2,
                          Switch::naturalSize.width, Switch::naturalSize.height});
        const double textWidth = toggle->frame().minX() - 8 - left;
        auto line1 = fbLabel("Attach a snapshot of this screen", fbFont(TextStyle::Subheadline, FontWeight::Medium),
                             Color::label());
        auto line2 = fbLabel("Helps us see exactly what you saw.", fbFont(TextStyle::Caption), Color::secondaryLabel());
        const double textHeight = line1->frame().height() + 2 + line2->frame().height();
        line1->setFrame({left, 32 - textHeight / 2, std::min(textWidth, line1->frame().width()), line1->frame().height()});
        line2->setFrame({left, line1->frame().maxY() + 2, std::min(textWidth, line2->frame().width()),
                         line2->frame().height()});
        row->addSubview(line1);
        row->addSubview(line2);
        row->addSubview(toggle);
        place(row);
    }

    // E-mail field
    {
        const double fieldHeight = std::ceil(fbFont(TextStyle::Body).lineHeight()) + 4;
        auto row = fbBox({0, 0, inner, 13 + fieldHeight + 13}, 14, Color::controlBackground(), 1,
                         Color::label().withAlpha(0.06));
        auto envelope = fbSymbolView("envelope", platform::textStyleSize(TextStyle::Callout), Color::secondaryLabel());
        envelope->setFrameOrigin({14, row->frame().height() / 2 - envelope->frame().height() / 2});
        contactField_->removeFromSuperview();
        contactField_->setPlaceholder(intent_ == FeedbackIntent::praise ? "Email (optional, if you'd like a reply)"
                                                                       : "Email (for a reply, and your reward)");
        const double fx = envelope->frame().maxX() + 10;
        contactField_->setFrame({fx, 13, inner - 14 - fx, fieldHeight});
        row->addSubview(envelope);
        row->addSubview(contactField_);
        place(row);
    }

    // Reward line
    if (intent_ != FeedbackIntent::praise) {
        auto row = fbRewardLine(fbCut(Feedback::rewards().copy.sheet_line, kMaxShownCharacters), inner - 8, accent,
                                [] { (void)platform::ui::feedback::openURL(storeCreditURL()); });
        row->setFrameOrigin({kMargin + 4, y});
        column->addSubview(row);
        y = row->frame().maxY() + 14;
    }

    // Error banner
    std::shared_ptr<View> banner;
    if (errorText_) {
        banner = fbErrorBanner(*errorText_, inner);
        place(banner);
    }
    column->setFrameSize({width, y - 14 + 12});

    // ---- Footer
    auto footer = std::make_shared<VisualEffectView>();
    footer->setFlipped(true);
    auto divider = fbBox({0, 0, width, 1}, 0, Color::separator().withAlpha(0.5));
    footer->addSubview(divider);
    auto send = std::make_shared<FbAccentButton>(Rect{kMargin, 12, inner, 32});
    send->setIdentifier("feedback.send");
    send->setTitle(sending_ ? "Sending…" : "Send");
    send->busy = sending_;
    send->setEnabled(!sending_ && hasMessage());
    send->action = run([](FeedbackView& v) { v.submit(); });
    footer->addSubview(send);
    double footerHeight = send->frame().maxY() + 12;
    if (!hasMessage() && !sending_) {
        std::string hint = intent_ == FeedbackIntent::idea  ? "Add a line about your idea, then Send."
                           : intent_ == FeedbackIntent::bug ? "Add a line about what went wrong, then Send."
                                                            : "Add a line, then Send.";
        auto label = fbLabel(hint, fbFont(TextStyle::Footnote), Color::secondaryLabel(), inner, platform::TextAlignment::Center);
        label->setAccessibilityLabel("Send is unavailable. " + hint);
        label->setFrameOrigin({kMargin, send->frame().maxY() + 6});
        footer->addSubview(label);
        footerHeight = label->frame().maxY() + 12;
    }
    const double height = bounds().height();
    footer->setFrame({0, height - footerHeight, width, footerHeight});

    auto area = std::make_shared<ScrollView>(Rect{0, header->frame().maxY(), width,
                                                  std::max(0.0, footer->frame().minY() - header->frame().maxY())});
    area->setHasVerticalScroller(true);
    area->setDrawsBackground(false);
    area->setDocumentView(column);
    column->setFrameSize({width, std::max(column->frame().height(), area->frame().height())});
    // The banner is the last thing in the column: after a refused or failed
    // Send, scroll so the whole of it shows above the footer (its top first
    // when it is taller than the area).
    double offset = formOffset_;
    if (banner && revealError_) {
        const double visible = area->clipRect().height();
        offset = std::max(offset, banner->frame().maxY() + 12 - visible);
        offset = std::min(offset, std::max(0.0, banner->frame().minY() - 8));
    }
    revealError_ = false;
    area->scrollTo(offset);
    formArea_ = area;

    addSubview(header);
    addSubview(area);
    addSubview(footer);
}

void FeedbackView::buildSuccess() {
    const double width = bounds().width(), height = bounds().height();
    const double inner = width - 2 * kMargin;
    const Color accent = fbAccent();
    std::weak_ptr<View> weakSelf = weak_from_this();
    auto closeAction = [weakSelf] {
        if (auto self = std::static_pointer_cast<FeedbackView>(weakSelf.lock())) self->close();
    };
    sealShown_ = true; // the seal's spring ends full size and opaque

    auto done = std::make_shared<FbAccentButton>(Rect{kMargin, height - 16 - 32, inner, 32});
    done->setTitle("Done");
    done->setIdentifier("feedback.done");
    done->action = [closeAction](Control&) { closeAction(); };
    addSubview(done);

    // The content column, centred between the top row and Done.
    std::vector<std::shared_ptr<View>> items;
    auto seal = fbSeal(accent);
    seal->setAlphaValue(sealShown_ ? 1 : 0);
    items.push_back(seal);

    auto thanks = fbLabel("Thank you!", fbFont(TextStyle::Title2, FontWeight::Bold), Color::label());
    auto noun = fbLabel("Your " + std::string(orv::noun(sentIntent_)) + " is in.", fbFont(TextStyle::Subheadline),
                        Color::secondaryLabel());
    auto titles = fbBox({0, 0, std::max(thanks->frame().width(), noun->frame().width()),
                         thanks->frame().height() + 6 + noun->frame().height()},
                        0, std::nullopt);
    thanks->setFrameOrigin({(titles->frame().width() - thanks->frame().width()) / 2, 0});
    noun->setFrameOrigin({(titles->frame().width() - noun->frame().width()) / 2, thanks->frame().maxY() + 6});
    titles->addSubview(thanks);
    titles->addSubview(noun);
    items.push_back(titles);

    auto codeButton = std::make_shared<FbCodeButton>(*code_, copied_);
    codeButton->setIdentifier("feedback.code");
    codeButton->action = [weakSelf](Control&) {
        auto self = std::static_pointer_cast<FeedbackView>(weakSelf.lock());
        if (self && self->code_) self->copyCode(*self->code_);
    };
    items.push_back(codeButton);

    auto next = fbLabel(whatHappensNext(sentIntent_, sentContact_, Feedback::rewards(), Feedback::productName()),
                        fbFont(TextStyle::Footnote), Color::secondaryLabel(), width - 56, platform::TextAlignment::Center);
    next->setIdentifier("feedback.next");
    items.push_back(next);

    if (screenshotNote_) {
        auto note = fbNoteRow(*screenshotNote_, width - 56);
        items.push_back(note);
    }

    double total = 0;
    for (const auto& v : items) total += v->frame().height();
    total += 18 * double(items.size() - 1);
    const double top = 18, bottom = done->frame().minY();
    double y = top + std::max(0.0, (bottom - top - total) / 2);
    for (const auto& v : items) {
        v->setFrameOrigin({(width - v->frame().width()) / 2, y});
        addSubview(v);
        y += v->frame().height() + 18;
    }
}

} // namespace orv
