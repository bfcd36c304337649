// Whole-file writes that never leave a torn file: a crash or a full disk
// mid-save leaves either the old content or the new one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace korvane {

// A file operation failed; what() carries the path and the system's message.
class TFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes bytes to a temporary file beside path, syncs it, gives it mode and
// renames it over path. Throws TFileError; on failure path is untouched.
void WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Reads a whole file. Returns false when it cannot be opened (missing file);
// throws TFileError on a read error after opening.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& out);

} // namespace korvane
