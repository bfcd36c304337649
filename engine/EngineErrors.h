// Error codes and texts of the connection engine. The network codes keep the
// numbers the connection panel knows (10060 is its "Connection has timed out.").
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

enum TEngineErrorCode : int {
    ErrorNone = 0,
    ErrorConnectionLost = 10054,
    ErrorTimedOut = 10060,
    ErrorConnectionRefused = 10061,
    ErrorHostNotFound = 11001,
    ErrorAuthentication = 20001,  // the server refused the login
    ErrorHostKeyRefused = 20002,  // an unknown host key was not accepted
    ErrorHostKeyChanged = 20003,  // the stored key differs, or is of another type
    ErrorProxy = 20004,           // the proxy refused or failed
    ErrorProtocol = 20005,        // SSH or Telnet protocol failure, unsupported protocol
    ErrorInvalidArgument = 20006, // bad host, port or settings
    ErrorCancelled = 20007,       // the owner disconnected while connecting
};

// The general text of a code ("" for ErrorNone).
std::string EngineErrorText(int code);

// Raised by engine operations that fail at once (bad arguments, wrong state).
class TEngineError : public std::runtime_error {
public:
    TEngineError(int code, const std::string& text) : std::runtime_error(text), Code(code) {}
    int Code;
};

} // namespace korvane
