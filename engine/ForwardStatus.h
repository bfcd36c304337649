// What a port forward of an open connection is doing, as the connection's worker last saw it.
#pragma once

#include "engine/ForwardRule.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

struct TForwardStatus {
    int Id = 0; // names the forward in TTerminalEngine::CloseForward
    TForwardRule Spec;
    std::string Listening; // the addresses actually bound ("127.0.0.1:8080 [::1]:8080")
    std::string Error;     // why it does not listen; "" when it does
    size_t Connections = 0;
    uint64_t BytesIn = 0;  // from the server
    uint64_t BytesOut = 0; // to the server

    bool operator==(const TForwardStatus&) const = default;
};

} // namespace korvane
