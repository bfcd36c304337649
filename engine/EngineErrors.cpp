/*
 * Maps an engine error code to the sentence shown to the user. Known codes get fixed texts, and
 * any other number falls back to a generic text that carries the number.
 */
#include "engine/EngineErrors.h"

namespace korvane {

std::string EngineErrorText(int code) {
    switch (code) {
    case ErrorNone:
        return "";
    case ErrorConnectionLost:
        return "Connection lost.";
    case ErrorTimedOut:
        return "Connection has timed out.";
    case ErrorConnectionRefused:
        return "Connection refused.";
    case ErrorHostNotFound:
        return "Host not found.";
    case ErrorAuthentication:
        return "Authentication failed.";
    case ErrorHostKeyRefused:
        return "The server's host key was not accepted.";
    case ErrorHostKeyChanged:
        return "The server's host key has changed.";
    case ErrorProxy:
        return "The proxy failed.";
    case ErrorProtocol:
        return "Protocol error.";
    case ErrorInvalidArgument:
        return "Invalid connection settings.";
    case ErrorCancelled:
        return "Connecting was cancelled.";
    default:
        // Unknown codes keep their number visible, so 12345 gives "Error 12345.".
        return "Error " + std::to_string(code) + ".";
    }
}

} // namespace korvane
