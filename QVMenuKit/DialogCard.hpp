#pragma once
// The card that draws one kit dialog and enacts its keys.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/DialogButton.hpp"
#include "QVMenuKit/DialogContent.hpp"
#include "QVMenuKit/DialogField.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/View.hpp"

namespace orv {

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

} // namespace orv
