#include "platform/ui/SecureTextField.hpp"

#include "platform/ui/Event.hpp"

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

bool SecureTextField::command(const std::string& name) { return doCommand && doCommand(*this, name); }

bool SecureTextField::keyDown(const Event& e) {
    if (!isEditable() || !isEnabled()) return Control::keyDown(e);
    if (e.modifierFlags & (modifier::command | modifier::control)) return false;
    switch (e.keyCode) {
    case keycode::escape: return command("cancelOperation:");
    case keycode::tab: return command("insertTab:");
    case keycode::returnKey:
    case keycode::enter:
        if (!command("insertNewline:")) sendAction();
        return true;
    case keycode::deleteBackward:
        if (!secret_.empty()) {
            size_t i = secret_.size() - 1;
            while (i > 0 && (static_cast<unsigned char>(secret_[i]) & 0xC0) == 0x80) --i;
            setSecureText(secret_.substr(0, i));
            if (onTextChange) onTextChange(*this);
        }
        return true;
    case keycode::leftArrow:
    case keycode::rightArrow:
    case keycode::upArrow:
    case keycode::downArrow: return true;
    default: break;
    }
    if (e.characters.empty() || static_cast<unsigned char>(e.characters[0]) < 0x20) return false;
    setSecureText(secret_ + e.characters);
    if (onTextChange) onTextChange(*this);
    return true;
}

} // namespace platform::ui
