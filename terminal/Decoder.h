// The decoder slot of a terminal: which encoding turns the host's text bytes into code
// points (UTF-8 unless chosen otherwise). Controls and sequences are ASCII in every
// encoding it holds, so the tokenizer reads the bytes as they come and only the printable
// runs it hands on are decoded (see TVT100Dispatch::Print).
#pragma once

#include "terminal/TextDecoder.h"
#include "terminal/Tokenizer.h"

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

// Legacy: one of the ICU converters (see Encodings.h), chosen by name.
enum class TTextEncoding { Utf8, Latin1, Legacy };

class TDecoder {
public:
    TDecoder();
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    template <class TTarget> void Decode(std::string_view bytes, TBasicTokenizer<TTarget>& next) {
        next.Feed(bytes);
    }
    // A new connection: nothing half-decoded is carried over.
    void Reset() { Text->Reset(); }

    // Drops anything pending.
    void SetEncoding(TTextEncoding encoding);
    // By stored name; UTF-8 for an empty or unknown one.
    void SetEncoding(std::string_view name);
    TTextEncoding Encoding() const { return Current; }
    // The legacy converter's name; empty for UTF-8 and Latin-1.
    const std::string& LegacyName() const { return Legacy; }
    ITextDecoder& TextDecoder() { return *Text; }

private:
    std::unique_ptr<ITextDecoder> Text;
    TTextEncoding Current = TTextEncoding::Utf8;
    std::string Legacy;
};

} // namespace korvane
