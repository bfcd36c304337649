// SFTP requests written straight onto libssh's SFTP channel, for what libssh
// 0.10 lacks: pipelined writes, reads at offsets of our choosing (its async
// reads skip bytes after a short read), the atomic posix-rename and the
// server's size limits. Used only between libssh's own SFTP calls, with every
// reply read here, so libssh never sees these request ids.
#pragma once

#include <cstdint>
#include <functional>
#include <libssh/sftp.h>
#include <string>

namespace korvane {

class TSFTPWire {
public:
    struct TReply {
        uint8_t Type = 0; // SSH_FXP_STATUS, SSH_FXP_DATA, ...
        uint32_t Id = 0;
        uint32_t Status = 0; // for SSH_FXP_STATUS
        std::string Message; // the server's text of a status
        std::string Data;    // for SSH_FXP_DATA, SSH_FXP_HANDLE and SSH_FXP_EXTENDED_REPLY
    };

    // What the server accepts, as limits@openssh.com reports it; 0 where it sets none.
    struct TLimits {
        uint64_t PacketBytes = 0;
        uint64_t ReadBytes = 0;
        uint64_t WriteBytes = 0;
        uint64_t OpenHandles = 0;
    };
    static constexpr const char* LimitsExtension = "limits@openssh.com";

    // cancelled() is asked while a reply is awaited; true stops the wait.
    TSFTPWire(sftp_session sftp, std::function<bool()> cancelled);

    // Each sends one request and returns its id, or 0 when the channel failed.
    [[nodiscard]] uint32_t Read(const std::string& handle, uint64_t offset, uint32_t length);
    // A write whose data is read straight into the packet, one copy less of every
    // byte: WriteSpace gives room for length bytes, SendWrite sends the first used
    // of them (used <= length).
    char* WriteSpace(const std::string& handle, uint64_t offset, uint32_t length);
    [[nodiscard]] uint32_t SendWrite(uint32_t used);
    [[nodiscard]] uint32_t PosixRename(const std::string& from, const std::string& to);
    // pflags: SSH_FXF_READ, ...; no attributes are sent. The reply's Data is the handle.
    [[nodiscard]] uint32_t Open(const std::string& path, uint32_t pflags);
    [[nodiscard]] uint32_t Close(const std::string& handle);
    // Only where the server lists LimitsExtension; ParseLimits reads the reply's Data.
    [[nodiscard]] uint32_t Limits();
    static bool ParseLimits(const std::string& data, TLimits& limits);

    // Waits for the next reply. False when the connection failed, the reply was
    // malformed or the wait was cancelled; Lost()/Cancelled() tell which.
    [[nodiscard]] bool Next(TReply& reply);

    // Of wires on channels of one session, the index of one whose reply has begun
    // to arrive, looking from index from on so that none is left waiting behind
    // another. -1 when the connection failed or the wait was cancelled (the first
    // wire's Lost()/WasCancelled() tell which).
    static int NextReady(TSFTPWire* const* wires, std::size_t count, std::size_t from);

    bool Lost() const; // the connection or the channel is gone
    bool WasCancelled() const { return Cancelled; }

    // The handle of a file opened by libssh, as the protocol carries it.
    static std::string Handle(sftp_file file);

private:
    uint32_t Send(uint8_t type, const std::string& body);
    // Start begins a packet in Packet; Flush sets its length and sends it.
    uint32_t Start(uint8_t type, const std::string& body);
    uint32_t Flush(uint32_t id);
    bool ReadExact(char* to, std::size_t length);
    // After a wait slice: true (and Cancelled) once a cancel has met enough silence.
    bool GivesUp(bool silent);

    sftp_session Sftp;
    std::function<bool()> CancelRequested;
    bool Cancelled = false;
    int SilentSlices = 0;
    std::string Packet;      // reused for every request
    uint32_t SpaceId = 0;    // the write WriteSpace began
    std::size_t SpaceAt = 0; // where its data begins in Packet
};

} // namespace korvane
