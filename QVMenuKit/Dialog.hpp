#pragma once
// The kit's modal dialogs: what a dialog shows (QVDialogContent), the keys
// derived from it, the one answer it ends with, the card that draws it and
// enacts its keys, the windows that put it on screen over a dimmed parent,
// and the three ways of showing one (a blocking modal run, a host panel over
// a window, a presenter driven by a flag).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QVMenuKit/MenuPicker.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

// How a dialog ended. `text` is the field's text for confirmed and
// alternate when the content has a field; canceled never carries text.
struct QVDialogResult {
    enum class Kind { confirmed, alternate, canceled };
    Kind kind = Kind::canceled;
    std::optional<std::string> text;

    static QVDialogResult confirmed(std::optional<std::string> text = std::nullopt) {
        return {Kind::confirmed, std::move(text)};
    }
    static QVDialogResult alternate(std::optional<std::string> text = std::nullopt) {
        return {Kind::alternate, std::move(text)};
    }
    static QVDialogResult canceled() { return {Kind::canceled, std::nullopt}; }
    friend bool operator==(const QVDialogResult&, const QVDialogResult&) = default;
};

struct QVDialogKeys {
    enum class Button { cancel, confirm };
    enum class Focus { cancel, confirm, field };
    bool hasCancel = false;
    Button returnKey = Button::confirm;
    QVDialogResult escape;
    Focus focus = Focus::confirm;
    Button fieldReturn = Button::confirm;
    friend bool operator==(const QVDialogKeys&, const QVDialogKeys&) = default;
};

struct QVDialogContent {
    struct Field {
        std::string placeholder;
        std::string initial;
        Field(std::string placeholder, std::string initial = "")
            : placeholder(std::move(placeholder)), initial(std::move(initial)) {}
        friend bool operator==(const Field&, const Field&) = default;
    };

    std::string title;
    std::string message;
    std::string confirm;
    std::optional<std::string> cancel;
    bool destructive = false;
    bool cautious = false;
    std::optional<Field> field;
    std::optional<std::string> alternate;

    explicit QVDialogContent(std::string title, std::string message = "", std::string confirm = "OK",
                             std::optional<std::string> cancel = std::string("Cancel"), bool destructive = false,
                             bool cautious = false, std::optional<Field> field = std::nullopt,
                             std::optional<std::string> alternate = std::nullopt)
        : title(std::move(title)), message(std::move(message)), confirm(std::move(confirm)),
          cancel(std::move(cancel)), destructive(destructive), cautious(cautious), field(std::move(field)),
          alternate(std::move(alternate)) {}

    bool guarded() const { return destructive || cautious; }
    std::optional<std::string> cancelTitle() const;
    QVDialogKeys keys() const;
    friend bool operator==(const QVDialogContent&, const QVDialogContent&) = default;
};

class QVDialogCard;

// The look of one dialog button: plain, primary or danger, with its focus
// ring; the button reports through the card's latch.
class QVDialogButton : public platform::ui::Button {
public:
    enum class Kind { plain, primary, danger };
    QVDialogButton(QVDialogCard& card, std::string title, Kind kind, std::function<QVDialogResult()> result);
    Kind kind;
    bool pressed() const { return pressed_; }
    void performClick() override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    bool keyDown(const platform::ui::Event& e) override;
    platform::Size intrinsicContentSize() const override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    std::string accessibilityValue() const override { return title(); }

private:
    QVDialogCard& card_;
    std::function<QVDialogResult()> result_;
    bool pressed_ = false;
};

// Draws one dialog button's face (the button style) in `rect` of a y-down context.
struct QVDialogButtonStyle {
    QVResolved r;
    QVDialogButton::Kind kind = QVDialogButton::Kind::plain;
    bool focused = false;
    double size = 15;
    double minHeight = 40;
    void draw(platform::Context& ctx, const platform::Rect& rect, const std::string& title, bool pressed) const;
    platform::Size labelSize(const std::string& title) const; // natural size of a button
    platform::Size sizeAt(const std::string& title, double width) const; // squeezed to `width`
};

// The dialog's text field: Return submits through the card.
class QVDialogField : public platform::ui::TextField {
public:
    explicit QVDialogField(QVDialogCard& card);
    bool keyDown(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    QVDialogCard& card_;
};

// One kit dialog: brand row, title, message, optional field and the row of
// up to three buttons, in the colours of the environment's style. Reports
// exactly one answer to `onResult`.
class QVDialogCard : public platform::ui::View {
public:
    enum class Slot { cancel, alternate, confirm, field };
    using Kind = QVDialogButton::Kind;
    static constexpr double shadowRoom = 52;
    static constexpr double maxWidth = 440;

    QVDialogCard(QVDialogContent content, std::function<void(QVDialogResult)> onResult);
    const QVDialogContent content;
    std::function<void(QVDialogResult)> onResult;

    // The latch: the first answer goes to onResult, later ones are dropped.
    void fire(const QVDialogResult& result);
    bool fired() const { return fired_; }
    // The field's current text ("" without a field).
    const std::string& text() const;
    void setText(std::string t);
    // The focused control, from the window's first responder.
    std::optional<Slot> focus() const;
    QVDialogButton* button(Slot slot) const;
    QVDialogField* field() const { return field_.get(); }
    // The hidden Escape button, when the card needs one.
    platform::ui::Button* escapeButton() const { return escape_.get(); }
    // The answer the text goes with: the field's text, or none without a field.
    std::optional<std::string> answerText() const;

    // Metrics after touch scaling.
    double titleSize() const;
    double bodySize() const;
    double buttonSize() const;
    double fieldSize() const;
    double brandSize() const;
    double buttonMinHeight() const;
    // The words' full height at `width`, and the part shown.
    double wordsHeight(double width) const;
    double wordsOffset() const { return offset_; }
    double wordsVisibleHeight() const { return visibleWords_; }
    bool wordsScroll() const { return visibleWords_ + 0.5 < wordsHeight(bounds().width()); }
    // The scroll indicator's knob in the card's coordinates; none when the words fit.
    std::optional<platform::Rect> scrollKnob() const;
    double buttonRowHeight(double width) const;
    // Button sizes in row order (cancel, alternate, confirm, when shown).
    std::vector<platform::Size> buttonSizes(double width) const;
    // Height at a width (the card takes at most maxWidth of it).
    double heightFor(double width) const;

    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    bool keyDown(const platform::ui::Event& e) override;
    bool scrollWheel(const platform::ui::Event& e) override;
    void viewDidMoveToWindow() override;
    std::string accessibilityRole() const override { return "AXSheet"; }

    // The environment the card draws with.
    QVEnvironmentValues env() const;

private:
    friend class QVDialogWords;
    struct WordsLayout {
        double brandTop = 0, brandHeight = 0, titleTop = 0, titleHeight = 0, messageTop = 0, messageHeight = 0,
               fieldTop = 0, fieldHeight = 0, total = 0;
    };
    WordsLayout wordsLayout(double width) const;
    QVDialogResult buttonResult(Slot slot) const;

    bool fired_ = false;
    bool appeared_ = false;
    std::string text_;
    double offset_ = 0;
    double visibleWords_ = 0;
    std::shared_ptr<platform::ui::View> words_, outline_, heading_;
    std::shared_ptr<QVDialogField> field_;
    std::shared_ptr<QVDialogButton> cancel_, alternate_, confirm_;
    std::shared_ptr<platform::ui::Button> escape_;
};

// The dim colour behind a dialog in still renders.
class QVDialogBackdrop : public platform::ui::View {
public:
    QVDialogBackdrop() : View(platform::Rect{}) {}
    static platform::Color color();
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

// The window laid over a dialog's parent: it takes clicks on the dimmed
// parent and hands the keyboard straight back to the dialog panel.
class QVDimWindow : public platform::ui::Window {
public:
    QVDimWindow(platform::Rect contentRect, unsigned styleMask) : Window(contentRect, styleMask) {}
    std::weak_ptr<platform::ui::Window> keyTarget;
    bool canBecomeKey() const override { return true; }
    void becomeKey() override;
};

// A card in its clear margin, 544 pt wide, with the style and scheme in
// its environment.
std::shared_ptr<platform::ui::View> qvDialogView(const QVDialogContent& content, const QVMenuStyle& style,
                                                 ColorScheme scheme, std::function<void(QVDialogResult)> onResult);

namespace QVDialogWindows {
struct Mounted {
    std::shared_ptr<QVPopupPanel> panel;
    std::shared_ptr<QVDimWindow> dim;
};
// The usable area a dialog is placed in.
platform::Rect usableArea(const std::shared_ptr<platform::ui::Window>& parent);
// The panel's origin for its size against the reference frame and area.
platform::Point placement(platform::Size panel, const platform::Rect& reference, const platform::Rect& area);
Mounted mount(const std::shared_ptr<platform::ui::View>& view, const std::shared_ptr<platform::ui::Window>& parent,
              bool childOfParent, int level);
void unmount(const std::shared_ptr<QVPopupPanel>& panel, const std::shared_ptr<QVDimWindow>& dim,
             const std::shared_ptr<platform::ui::Window>& parent);
} // namespace QVDialogWindows

namespace QVDialog {
// Shows the dialog in an application-modal session and returns its answer.
QVDialogResult runModal(const QVDialogContent& content, const QVMenuStyle& style = QVMenuStyle::quelmar(),
                        const std::shared_ptr<platform::ui::Window>& parent = nullptr);
} // namespace QVDialog

// Shows one dialog at a time as a child panel of a window, without blocking.
class QVDialogHost : public std::enable_shared_from_this<QVDialogHost> {
public:
    QVDialogHost() = default;
    ~QVDialogHost();
    std::shared_ptr<QVPopupPanel> panel;
    std::shared_ptr<QVDimWindow> dim;
    std::weak_ptr<platform::ui::Window> parent;
    std::vector<platform::ObserverToken> observers;
    std::function<void(QVDialogResult)> onResult;

    void show(const QVDialogContent& content, const QVMenuStyle& style, ColorScheme scheme,
              const std::shared_ptr<platform::ui::Window>& over, std::function<void(QVDialogResult)> onResult);
    void close();
};

// A Boolean that tells its observers when it changes: the state a dialog
// presenter follows. Main thread.
class QVFlag {
public:
    explicit QVFlag(bool value = false) : value_(value) {}
    bool get() const { return value_; }
    // Observers hear only real changes, in the order they were added.
    void set(bool value);
    uint64_t observe(std::function<void(bool)> onChange);
    void unobserve(uint64_t token);

private:
    bool value_;
    uint64_t next_ = 0;
    std::vector<std::pair<uint64_t, std::function<void(bool)>>> observers_;
};

// A dialog bound to a flag of the view it is attached to: true shows it
// over the view's window, false closes it; an answer first turns the flag
// false, then reaches onResult. It follows the flag by itself, and a flag
// already true when the view first comes into a window shows it at once.
class QVDialogPresenter : public std::enable_shared_from_this<QVDialogPresenter> {
public:
    QVDialogPresenter(std::shared_ptr<QVFlag> isPresented, QVDialogContent content,
                      std::function<void(QVDialogResult)> onResult);
    ~QVDialogPresenter();
    const std::shared_ptr<QVFlag> isPresented;
    QVDialogContent content;
    std::function<void(QVDialogResult)> onResult;
    std::shared_ptr<QVAnchor> anchor = std::make_shared<QVAnchor>();
    std::shared_ptr<QVDialogHost> host = std::make_shared<QVDialogHost>();
    // The wrapped view with the anchor reader behind it; the wrapper keeps
    // the presenter alive.
    std::shared_ptr<platform::ui::View> body(std::shared_ptr<platform::ui::View> content);
    // Shows or closes the dialog as the flag now says.
    void presentedChanged();

private:
    std::weak_ptr<platform::ui::View> wrapper_;
    std::optional<uint64_t> observer_;
};

// Wraps `view` in a presenter of the dialog and returns the wrapper.
std::shared_ptr<platform::ui::View> qvDialog(std::shared_ptr<platform::ui::View> view,
                                             std::shared_ptr<QVFlag> isPresented, QVDialogContent content,
                                             std::function<void(QVDialogResult)> onResult);

} // namespace orv
