// SFTP version 3 packets: uint32 length, byte type, uint32 id, then fields.
#include "engine/SFTPWire.h"

#include <algorithm>
#include <cstring>
#include <libssh/libssh.h>
#include <poll.h>

namespace korvane {

namespace {

// OpenSSH's server refuses packets above 256 KiB; our reads ask for far less,
// so a longer reply means the stream is out of step.
constexpr uint32_t MaxReplyBytes = 256 * 1024 + 1024;
// How long one wait for reply bytes lasts before cancellation is looked at.
constexpr int WaitSliceMs = 250;
// After a cancel, replies still in flight are taken while they come, so the
// session stays usable on a slow line; this much silence gives up on them.
constexpr int CancelSilentSlices = 8;
constexpr const char* PosixRenameExtension = "posix-rename@openssh.com";

void PutU32(std::string& out, uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void PutU64(std::string& out, uint64_t v) {
    PutU32(out, uint32_t(v >> 32));
    PutU32(out, uint32_t(v));
}

void PutString(std::string& out, const char* data, std::size_t length) {
    PutU32(out, uint32_t(length));
    out.append(data, length);
}

void PutString(std::string& out, const std::string& s) {
    PutString(out, s.data(), s.size());
}

// Reads fields of a reply in order; any field past the end marks it bad.
struct TFieldReader {
    const std::string& Bytes;
    std::size_t At = 0;
    bool Bad = false;

    uint32_t U32() {
        if (Bytes.size() - At < 4) {
            Bad = true;
            return 0;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data() + At);
        At += 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    std::string String() {
        const uint32_t length = U32();
        if (Bad || Bytes.size() - At < length) {
            Bad = true;
            return {};
        }
        std::string s = Bytes.substr(At, length);
        At += length;
        return s;
    }
};

} // namespace

TSFTPWire::TSFTPWire(sftp_session sftp, std::function<bool()> cancelled)
    : Sftp(sftp), CancelRequested(std::move(cancelled)) {}

std::string TSFTPWire::Handle(sftp_file file) {
    return std::string(static_cast<const char*>(ssh_string_data(file->handle)),
                       ssh_string_len(file->handle));
}

uint32_t TSFTPWire::Start(uint8_t type, const std::string& body) {
    // libssh hands out ids by counting up; taking the next one keeps ours unique.
    uint32_t id = ++Sftp->id_counter;
    if (id == 0) id = ++Sftp->id_counter;
    Packet.clear();
    PutU32(Packet, 0);
    Packet.push_back(char(type));
    PutU32(Packet, id);
    Packet += body;
    return id;
}

uint32_t TSFTPWire::Flush(uint32_t id) {
    const uint32_t length = uint32_t(Packet.size() - 4);
    const char bytes[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    Packet.replace(0, 4, bytes, 4);
    if (ssh_channel_write(Sftp->channel, Packet.data(), uint32_t(Packet.size())) !=
        int(Packet.size()))
        return 0;
    return id;
}

uint32_t TSFTPWire::Send(uint8_t type, const std::string& body) {
    return Flush(Start(type, body));
}

uint32_t TSFTPWire::Read(const std::string& handle, uint64_t offset, uint32_t length) {
    std::string body;
    PutString(body, handle);
    PutU64(body, offset);
    PutU32(body, length);
    return Send(SSH_FXP_READ, body);
}

char* TSFTPWire::WriteSpace(const std::string& handle, uint64_t offset, uint32_t length) {
    std::string body;
    PutString(body, handle);
    PutU64(body, offset);
    SpaceId = Start(SSH_FXP_WRITE, body);
    PutU32(Packet, length);
    SpaceAt = Packet.size();
    Packet.resize(SpaceAt + length);
    return Packet.data() + SpaceAt;
}

uint32_t TSFTPWire::SendWrite(uint32_t used) {
    Packet.resize(SpaceAt + used);
    const char bytes[4] = {char(used >> 24), char(used >> 16), char(used >> 8), char(used)};
    Packet.replace(SpaceAt - 4, 4, bytes, 4);
    return Flush(SpaceId);
}

uint32_t TSFTPWire::Limits() {
    std::string body;
    PutString(body, LimitsExtension, std::strlen(LimitsExtension));
    return Send(SSH_FXP_EXTENDED, body);
}

bool TSFTPWire::ParseLimits(const std::string& data, TLimits& limits) {
    TFieldReader fields{data};
    uint64_t* const values[] = {&limits.PacketBytes, &limits.ReadBytes, &limits.WriteBytes,
                                &limits.OpenHandles};
    for (uint64_t* value : values) {
        const uint64_t high = fields.U32();
        *value = high << 32 | fields.U32();
    }
    return !fields.Bad;
}

uint32_t TSFTPWire::PosixRename(const std::string& from, const std::string& to) {
    std::string body;
    PutString(body, PosixRenameExtension, std::strlen(PosixRenameExtension));
    PutString(body, from);
    PutString(body, to);
    return Send(SSH_FXP_EXTENDED, body);
}

uint32_t TSFTPWire::Open(const std::string& path, uint32_t pflags) {
    std::string body;
    PutString(body, path);
    PutU32(body, pflags);
    PutU32(body, 0); // attribute flags: none
    return Send(SSH_FXP_OPEN, body);
}

uint32_t TSFTPWire::Close(const std::string& handle) {
    std::string body;
    PutString(body, handle);
    return Send(SSH_FXP_CLOSE, body);
}

bool TSFTPWire::Lost() const {
    return !ssh_is_connected(Sftp->session) || ssh_channel_is_closed(Sftp->channel) ||
           ssh_channel_is_eof(Sftp->channel);
}

int TSFTPWire::NextReady(TSFTPWire* const* wires, std::size_t count, std::size_t from) {
    TSFTPWire& first = *wires[0];
    for (;;) {
        // Takes in what the socket holds for every channel, without waiting.
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = (from + k) % count;
            const int n = ssh_channel_poll(wires[i]->Sftp->channel, 0);
            if (n > 0) return int(i);
            if (n < 0) return -1;
        }
        if (first.Lost()) return -1;
        pollfd socket{ssh_get_fd(first.Sftp->session), POLLIN, 0};
        // As in ReadExact: a cancel ends only a wait in which nothing came.
        if (first.GivesUp(::poll(&socket, 1, WaitSliceMs) == 0)) return -1;
    }
}

bool TSFTPWire::GivesUp(bool silent) {
    if (!silent) {
        SilentSlices = 0;
        return false;
    }
    if (!CancelRequested || !CancelRequested()) return false;
    Cancelled = ++SilentSlices >= CancelSilentSlices;
    return Cancelled;
}

bool TSFTPWire::ReadExact(char* to, std::size_t length) {
    while (length > 0) {
        const int n = ssh_channel_read_timeout(Sftp->channel, to, uint32_t(length), 0, WaitSliceMs);
        if (n < 0) return false;
        if (n == 0) {
            if (Lost() || GivesUp(true)) return false;
            continue;
        }
        GivesUp(false);
        to += n;
        length -= std::size_t(n);
    }
    return true;
}

bool TSFTPWire::Next(TReply& reply) {
    char lengthBytes[4];
    if (!ReadExact(lengthBytes, 4)) return false;
    std::string header(lengthBytes, 4);
    TFieldReader lengthReader{header};
    const uint32_t length = lengthReader.U32();
    if (length < 5 || length > MaxReplyBytes) return false;
    // Data keeps its buffer: replies of one size follow each other, and a
    // resize to the same size neither allocates nor clears.
    reply.Type = 0;
    reply.Id = 0;
    reply.Status = 0;
    reply.Message.clear();
    // Data is read straight into the reply: type, id and its length come first.
    constexpr uint32_t DataHeader = 1 + 4 + 4;
    std::string bytes(std::min(length, DataHeader), '\0');
    if (!ReadExact(bytes.data(), bytes.size())) return false;
    if (uint8_t(bytes[0]) == SSH_FXP_DATA && length >= DataHeader) {
        TFieldReader head{bytes, 1};
        reply.Type = SSH_FXP_DATA;
        reply.Id = head.U32();
        if (head.U32() != length - DataHeader) return false;
        reply.Data.resize(length - DataHeader);
        return ReadExact(reply.Data.data(), reply.Data.size());
    }
    reply.Data.clear();
    const std::size_t got = bytes.size();
    bytes.resize(length);
    if (!ReadExact(bytes.data() + got, length - got)) return false;

    reply.Type = uint8_t(bytes[0]);
    TFieldReader fields{bytes, 1};
    reply.Id = fields.U32();
    if (reply.Type == SSH_FXP_STATUS) {
        reply.Status = fields.U32();
        // Servers of the oldest protocol versions end the status after its code.
        if (!fields.Bad && fields.At < bytes.size()) reply.Message = fields.String();
    } else if (reply.Type == SSH_FXP_HANDLE) {
        reply.Data = fields.String();
    } else if (reply.Type == SSH_FXP_EXTENDED_REPLY) {
        reply.Data = bytes.substr(fields.At);
    }
    return !fields.Bad;
}

} // namespace korvane
