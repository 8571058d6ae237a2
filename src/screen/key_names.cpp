/*
 * Gives display names for key codes: codes 1 to 26 become CTRL+ and a letter, and a code that
 * equals the terminal's Alt code for a letter becomes ALT+ and that letter; it is registered at
 * user trust.
 */
#include "screen/key_names.h"

#include <string>

#include "platform/calls/adapt.h"
#include "platform/term/keys.h"

namespace vk::screen {

bool KEYMORECNV(int key, Value& name) {
    // Code 1 gives "CTRL+A" and 26 gives "CTRL+Z", since the letter is 'A' + key - 1.
    if (key >= 1 && key <= 26) {
        name = Value("CTRL+" + std::string(1, static_cast<char>('A' + key - 1)));
        return true;
    }
    // The Alt codes come from term::alt_letter_code, so each letter is tried in turn and the first
    // match wins.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (term::alt_letter_code(static_cast<uint8_t>(letter)) == key) {
            name = Value("ALT+" + std::string(1, letter));
            break;
        }
    }
    return true;
}

void register_key_names() {
    register_function("KEYMORECNV", &KEYMORECNV, Trust::User);
}

}  // namespace vk::screen
