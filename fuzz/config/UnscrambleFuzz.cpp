// Unscramble takes any text; Scramble of any bytes always comes back.
#include "config/PasswordScrambler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    korvane::TCipher cipher;
    const std::string plain = cipher.Unscramble(input);
    if (plain.size() > input.size()) std::abort();
    if (cipher.Unscramble(cipher.Scramble(input)) != input) std::abort();
    return 0;
}
