#include "platform/ui/SecureTextField.hpp"

namespace platform::ui {

namespace {

size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string bullets(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += SecureTextField::bullet;
    return out;
}

} // namespace

SecureTextField::SecureTextField(Rect frame) : TextField(frame) {
    setEditable(true);
    setSelectable(true);
    setBezeled(true);
    setBackgroundColor(Color::controlBackground());
    setLineBreakMode(LineBreakMode::Clip);
}

void SecureTextField::setSecureText(std::string text) {
    secret_ = std::move(text);
    setText(bullets(codePoints(secret_)));
}

} // namespace platform::ui
