#pragma once
// A password field: one bullet per character typed, a placeholder while
// empty, and the typed text kept apart from the label text the view tree
// and accessibility read (they only ever see the bullets). Keys act as in
// any editable field. Main thread only.
#include <string>

#include "platform/ui/TextField.hpp"

namespace platform::ui {

class SecureTextField : public TextField {
public:
    std::string className() const override { return "NSSecureTextField"; }
    static constexpr const char* bullet = "\u2022";

    explicit SecureTextField(Rect frame = {});

    // The typed text. Only the code that submits it reads it.
    const std::string& secureText() const { return secret_; }
    void setSecureText(std::string text);
    bool isEmpty() const { return secret_.empty(); }

    std::string accessibilityValue() const override { return {}; }
    std::string accessibilityRole() const override { return "AXSecureTextField"; }

protected:
    std::string typedText() const override { return secret_; }
    void setTypedText(std::string t) override { setSecureText(std::move(t)); }

private:
    std::string secret_;
};

} // namespace platform::ui
