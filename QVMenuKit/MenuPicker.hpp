#pragma once
// The kit's field that opens a popup (its face), and the menu picker: a
// field bound to a selection that shows the chosen option and opens the
// searchable option list in a popup beside itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/Glyphs.hpp"
#include "QVMenuKit/MenuList.hpp"
#include "QVMenuKit/MenuRules.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"
#include "platform/ui/Control.hpp"

namespace orv {

// The look of every kit field that opens a popup.
class QVFieldFace : public platform::ui::View {
public:
    explicit QVFieldFace(std::string text = {}, bool placeholder = false, std::optional<QVGlyph> leading = std::nullopt,
                         std::optional<QVGlyph> trailing = QVGlyph::chevronDown, bool open = false, bool focused = false,
                         bool disabled = false);
    std::string text;
    bool placeholder;
    std::optional<QVGlyph> leading, trailing;
    bool open, focused, disabled;

    static constexpr double fontSize = 15;
    static constexpr double minHeight = 38;
    bool isActive() const { return open || focused; }
    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

// A two-way binding to a value.
template <class Value>
struct QVBinding {
    std::function<Value()> get;
    std::function<void(Value)> set;
};

// What every kit field that opens a popup shares: the face over an anchor
// reader, the focused look, a press by click or Space, and the tap
// swallowed for a moment after the popup was closed by a click on the field
// itself (that click's own action would reopen it).
class QVPopupField : public platform::ui::Control {
public:
    ~QVPopupField() override;
    static constexpr double swallowWindow = 0.5;

    bool isOpen() const { return open_; }
    virtual void setOpen(bool on) = 0;
    uint64_t popupToken() const { return popup_; }
    bool swallowsTap() const { return swallowTap_; }
    // The button's action.
    void press();
    const std::shared_ptr<QVAnchor>& anchor() const { return anchor_; }
    QVFieldFace& face() const { return *face_; }

    std::string accessibilityRole() const override { return "AXButton"; }
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    bool keyDown(const platform::ui::Event& e) override;
    platform::Size intrinsicContentSize() const override;
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void attributesChanged() override { refreshFace(); }
    // Out of its window (its pane rebuilt): its popup closes with it.
    void viewDidMoveToWindow() override;

protected:
    QVPopupField();
    // Writes the face's text, glyphs and looks from the field's state.
    virtual void updateFace(QVFieldFace& face) const = 0;
    void refreshFace();
    // The face's state from this field's, nothing marked for drawing.
    void syncFace();
    // After a close: closed, focus back for `dismissed`, the tap swallowed
    // for `ownField`.
    void afterClose(QVPopupClose reason);

    bool open_ = false;
    bool focused_ = false;
    uint64_t popup_ = 0;

private:
    bool swallowTap_ = false;
    uint64_t swallowGeneration_ = 0;
    uint64_t swallowTimer_ = 0;
    bool pressed_ = false;
    std::shared_ptr<QVAnchor> anchor_;
    std::shared_ptr<QVAnchorReader> reader_;
    std::shared_ptr<QVFieldFace> face_;
};

// The picker over option positions; QVMenuPicker<Value> maps its binding.
class QVMenuPickerView : public QVPopupField {
public:
    struct Config {
        std::string label;
        std::vector<QVMenuOption<size_t>> options;
        int searchThreshold = 12;
        std::function<std::optional<size_t>()> selection; // position of the bound value
        std::function<void(size_t)> select;
    };
    explicit QVMenuPickerView(Config config);

    static constexpr double popupMinWidth = 220;

    // The option whose value is the bound selection.
    std::optional<size_t> current() const;
    void setOpen(bool on) override;
    // The popup's close.
    void closed(QVPopupClose reason);
    // The adjustable action of assistive technology.
    void adjust(bool increment);
    const std::string& accessibilityHint() const { return hint_; }

    std::string accessibilityValue() const override;

protected:
    void updateFace(QVFieldFace& face) const override;

private:
    Config config_;
    std::string hint_ = "Shows the choices";
};

template <class Value>
class QVMenuPicker : public QVMenuPickerView {
public:
    QVMenuPicker(std::string label, QVBinding<Value> selection, std::vector<QVMenuOption<Value>> options,
                 int searchThreshold = 12)
        : QVMenuPickerView(makeConfig(std::move(label), std::move(selection), options, searchThreshold)) {}

private:
    static Config makeConfig(std::string label, QVBinding<Value> binding,
                             const std::vector<QVMenuOption<Value>>& options, int threshold) {
        Config c;
        c.label = std::move(label);
        c.searchThreshold = threshold;
        auto values = std::make_shared<std::vector<Value>>();
        for (size_t i = 0; i < options.size(); ++i) {
            values->push_back(options[i].value);
            c.options.emplace_back(options[i].label, i, options[i].detail, options[i].group, options[i].disabled);
        }
        c.selection = [values, get = binding.get]() -> std::optional<size_t> {
            if (!get) return std::nullopt;
            const Value v = get();
            for (size_t i = 0; i < values->size(); ++i)
                if ((*values)[i] == v) return i;
            return std::nullopt;
        };
        c.select = [values, set = binding.set](size_t i) {
            if (set) set((*values)[i]);
        };
        return c;
    }
};

} // namespace orv
