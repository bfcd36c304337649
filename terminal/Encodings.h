// The encodings a connection can use: UTF-8 and the legacy ones ICU converts on this
// machine. Names are the stored ones ("KOI8-R"); empty means UTF-8.
#pragma once

#include "terminal/TextDecoder.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::string_view Utf8EncodingName = "UTF-8";

// UTF-8 first, then the legacy encodings whose converter opens here.
const std::vector<std::string>& AvailableEncodings();

bool IsUtf8Encoding(std::string_view name);
// Whether ICU has a converter for the name (UTF-8 always).
bool IsKnownEncoding(std::string_view name);
// East Asian encodings, where ambiguous-width characters take two cells.
bool IsEastAsianEncoding(std::string_view name);

// A decoder for the terminal; nullptr for UTF-8 or a name not offered here.
std::unique_ptr<ITextDecoder> MakeLegacyDecoder(std::string_view name);

// UTF-8 text to bytes of the encoding; characters it cannot hold become '?'.
std::string EncodeFromUtf8(std::string_view utf8, std::string_view name);
// Bytes of the encoding to UTF-8; nullopt when any byte does not decode.
std::optional<std::string> DecodeToUtf8(std::string_view bytes, std::string_view name);

} // namespace korvane
