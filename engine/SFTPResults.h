// How SFTP transfers end: the results for a lost connection, a cancel, a
// server's refusal or a local file error, shared by the single-file and the
// many-file transfers.
#pragma once

#include "engine/SFTPTransfer.h"
#include "engine/SFTPWire.h"

#include <cstdint>
#include <libssh/sftp.h>
#include <string>

namespace korvane {

// The server's status code in words.
std::string StatusText(uint32_t status);
bool SessionLost(sftp_session sftp);
TTransferResult LostResult();
TTransferResult CancelledResult(bool sessionUsable);
// The reply stream is out of step: the session cannot be used further.
TTransferResult ProtocolResult(const std::string& what);
// A libssh SFTP call failed: the connection, or the server's refusal.
TTransferResult RemoteFailure(sftp_session sftp, const std::string& what);
TTransferResult RemoteRefusal(const TSFTPWire::TReply& reply, const std::string& what);
TTransferResult LocalFailure(const std::string& what, int error);
// The wire stopped: cancelled, connection gone, or nonsense from the server.
TTransferResult WireFailure(const TSFTPWire& wire);

} // namespace korvane
