// Received bytes to code points, the first stage of a terminal. Single-byte for now: every
// byte is the code point of its value, so whole chunks pass straight through. A UTF-8
// decoder keeps its unfinished character here across chunks and hands ASCII runs on the
// same way.
#pragma once

#include "terminal/Tokenizer.h"

#include <string_view>

namespace korvane {

class TDecoder {
public:
    template <class TTarget> void Decode(std::string_view bytes, TBasicTokenizer<TTarget>& next) {
        next.Feed(bytes);
    }
    // A new connection: nothing half-decoded is carried over.
    void Reset() {}
};

} // namespace korvane
