/*
 * Turns each way an SFTP transfer can end into a TTransferResult: a code, a text for the owner,
 * and a flag that says the session can no longer be used. RemoteFailure and WireFailure check
 * first whether the connection itself is gone, so a dead line is reported as a lost connection
 * instead of as a file error.
 */
#include "engine/SFTPResults.h"

#include "engine/EngineErrors.h"

#include <cstring>
#include <libssh/libssh.h>

namespace korvane {

std::string StatusText(uint32_t status) {
    switch (status) {
    case SSH_FX_EOF:
        return "End of file";
    case SSH_FX_NO_SUCH_FILE:
        return "No such file";
    case SSH_FX_PERMISSION_DENIED:
        return "Permission denied";
    case SSH_FX_FAILURE:
        return "Failure";
    case SSH_FX_BAD_MESSAGE:
        return "Bad message";
    case SSH_FX_NO_CONNECTION:
        return "No connection";
    case SSH_FX_CONNECTION_LOST:
        return "Connection lost";
    case SSH_FX_OP_UNSUPPORTED:
        return "Operation unsupported";
    case SSH_FX_INVALID_HANDLE:
        return "Invalid handle";
    case SSH_FX_NO_SUCH_PATH:
        return "No such path";
    case SSH_FX_FILE_ALREADY_EXISTS:
        return "File already exists";
    case SSH_FX_WRITE_PROTECT:
        return "Write protected";
    default:
        // A status with no name shows its number, for example 99 gives "Error 99".
        return "Error " + std::to_string(status);
    }
}

bool SessionLost(sftp_session sftp) {
    // Any one of a closed SSH connection, a closed channel or an end of file on the channel counts
    // as lost.
    return !ssh_is_connected(sftp->session) || ssh_channel_is_closed(sftp->channel) ||
           ssh_channel_is_eof(sftp->channel);
}

TTransferResult LostResult() {
    return {ErrorConnectionLost, EngineErrorText(ErrorConnectionLost), true};
}

TTransferResult CancelledResult(bool sessionUsable) {
    return {ErrorCancelled, "The transfer was cancelled.", !sessionUsable};
}

TTransferResult ProtocolResult(const std::string& what) {
    return {ErrorProtocol, what, true};
}

TTransferResult RemoteFailure(sftp_session sftp, const std::string& what) {
    if (SessionLost(sftp)) return LostResult();
    // sftp_get_error gives the server status of the session's last failed call.
    return {ErrorRemoteFile, what + ": " + StatusText(uint32_t(sftp_get_error(sftp))), false};
}

TTransferResult RemoteRefusal(const TSFTPWire::TReply& reply, const std::string& what) {
    return {ErrorRemoteFile,
            what + ": " + (reply.Message.empty() ? StatusText(reply.Status) : reply.Message),
            false};
}

TTransferResult LocalFailure(const std::string& what, int error) {
    return {ErrorLocalFile, what + ": " + std::strerror(error), false};
}

TTransferResult WireFailure(const TSFTPWire& wire) {
    // A cancel is checked first, so a cancelled wire is not reported as lost; the session is still
    // marked unusable.
    if (wire.WasCancelled()) return CancelledResult(false);
    if (wire.Lost()) return LostResult();
    return ProtocolResult("The server's SFTP reply could not be read.");
}

} // namespace korvane
