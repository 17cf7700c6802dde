#pragma once
// What a kit dialog shows, the keys derived from it and the one answer it
// ends with.
#include <optional>
#include <string>
#include <utility>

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

} // namespace orv
