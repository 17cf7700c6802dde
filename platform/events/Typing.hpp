#pragma once
// Typed text as the key presses of a person on a US keyboard.
#include <string>
#include <string_view>
#include <vector>

namespace platform::events {

// One key press of typed text: the key a US keyboard types it with (0 when
// no key does: an input method or the emoji picker types it), whether Shift
// is held, and the character it carries.
struct TypedKey {
    int keyCode = 0;
    bool shift = false;
    std::string characters;
};

// The key presses that type the text, one per character: a character with
// its combining marks, variation selectors, skin tones, joined emoji and a
// flag's second letter stays one press. Empty when the text is not UTF-8.
std::vector<TypedKey> keysForText(std::string_view text);

} // namespace platform::events
