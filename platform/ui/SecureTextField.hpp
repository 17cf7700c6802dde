#pragma once
// A password field: one bullet per character typed, a placeholder while
// empty, and the typed text kept apart from the label text the view tree
// and accessibility read (they only ever see the bullets). Return sends
// the action; a command of the text system ("cancelOperation:" for Escape,
// "insertNewline:" for Return, "insertTab:" for Tab) goes to `doCommand`
// first, and a command it handles goes no further. Main thread only.
#include <functional>
#include <string>

#include "platform/ui/TextField.hpp"

namespace platform::ui {

class SecureTextField : public TextField {
public:
    static constexpr const char* bullet = "\u2022";

    explicit SecureTextField(Rect frame = {});

    // The typed text. Only the code that submits it reads it.
    const std::string& secureText() const { return secret_; }
    void setSecureText(std::string text);
    bool isEmpty() const { return secret_.empty(); }

    // The delegate's say on a text-system command; true: handled.
    std::function<bool(SecureTextField&, const std::string& command)> doCommand;

    std::string accessibilityValue() const override { return {}; }
    std::string accessibilityRole() const override { return "AXSecureTextField"; }
    bool keyDown(const Event& e) override;

private:
    bool command(const std::string& name);
    std::string secret_;
};

} // namespace platform::ui
