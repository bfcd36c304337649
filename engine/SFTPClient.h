// SFTP client for the remote editor: connect, download, upload, disconnect.
// Network I/O runs on a worker thread of its own; every event reaches the
// owner through the dispatcher it supplies, never from the worker directly.
#pragma once

#include "engine/Credentials.h"
#include "engine/Dispatcher.h"
#include "engine/HostKeys.h"
#include "engine/JumpChain.h"
#include "engine/ProxyTunnel.h"

#include <cstdint>
#include <functional>
#include <libssh/sftp.h>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

// Error codes of transfers, beside the connection codes of engine/EngineErrors.h.
enum TSFTPErrorCode : int {
    ErrorNotConnected = 30001, // a transfer or query without a connection
    ErrorRemoteFile = 30002,   // the server refused a file operation; the text says why
    ErrorLocalFile = 30003,    // the local file could not be read or written
};

class TSFTPClient {
public:
    explicit TSFTPClient(TDispatcher dispatcher);
    // Stops the worker, closes the session; call it on the owner's thread.
    ~TSFTPClient();
    TSFTPClient(const TSFTPClient&) = delete;
    TSFTPClient& operator=(const TSFTPClient&) = delete;

    // Settings, in the order the editor sets them before every Connect; Connect
    // takes a copy, so changing them later affects only the next Connect.
    std::string Hostname, Login, Password;
    int Authentication = 1;   // 1 password, 2 public key, 3 agent and default keys
    std::string PrivateKey;   // key text from TKeyHolder::KeyText()
    std::string IdentityFile; // 3: a key file tried before the agent's keys
    int Port = 22;
    std::string KnownHostsFile;   // config folder's known_hosts
    THostKeyPrompt HostKeyPrompt; // asked on the owner's thread
    int ConnectTimeoutSeconds = 20;
    // Hops before Hostname, nearest first, and config files that make Hostname an
    // alias (a ProxyJump there is followed); empty: a direct connection. A hop's
    // login asks for a missing password or passphrase through SecretPrompt.
    std::vector<TJumpHop> Jumps;
    std::vector<std::string> SshConfigFiles;
    TSecretPrompt SecretPrompt; // asked on the owner's thread
    TProxySettings Proxy;       // Kind 0: direct
    std::string Ciphers;        // see TSshLoginParams::Ciphers

    // Events, always delivered through the dispatcher
    std::function<void(int errorCode, const std::string& errorText)> OnConnected;
    std::function<void(uint64_t position, uint64_t total)> OnProgress;
    std::function<void(int errorCode, const std::string& errorText)> OnDone;
    std::function<void()> OnDisconnected;

    // Every Connect ends in OnConnected (0 or an error), or, when Disconnect
    // came first, in OnDisconnected alone. A Connect while connected starts afresh.
    void Connect();    // returns at once
    int State() const; // 0 not connected, nonzero connected/busy
    // Both return at once; OnProgress and one OnDone follow. A download writes
    // beside localPath and renames over it when whole. An upload writes a hidden
    // temporary file beside the remote file and renames it over the file when
    // whole: the remote file is the old or the new one, never a part. An
    // existing file keeps its permissions (and owner and group where the server
    // allows); through a symbolic link the linked file is replaced; a new file
    // gets the local file's permissions.
    void Download(const std::string& localPath, const std::string& remotePath);
    void Upload(const std::string& localPath, const std::string& remotePath);

    // A job run on the worker in turn with the other commands, given the open
    // session (nullptr when there is none) and stopping(), which turns true on
    // Disconnect or destruction. It returns false when it found the session
    // unusable; the client then ends it (OnDisconnected follows). Returns at once.
    using TSessionJob =
        std::function<bool(sftp_session sftp, const std::function<bool()>& stopping)>;
    void Run(TSessionJob job);

    // Remote size and modification time seen at the last download / now (for "changed on the
    // server")
    struct TRemoteStamp {
        uint64_t Size = 0;
        int64_t MTime = 0;
        bool Valid = false;
    };
    TRemoteStamp LastDownloadStamp() const;
    // done gets an invalid stamp when not connected or the file cannot be read.
    void QueryStamp(const std::string& remotePath, std::function<void(TRemoteStamp)> done); // async
    // OnDisconnected follows when a connection was open or being opened; a
    // running transfer stops first with OnDone(ErrorCancelled). The destructor
    // reports nothing: events still queued for a destroyed client are dropped.
    void Disconnect();

    // State() values
    static constexpr int StateDisconnected = 0;
    static constexpr int StateConnecting = 1;
    static constexpr int StateConnected = 2;
    static constexpr int StateBusy = 3; // a transfer is running

private:
    class TWorker;
    std::shared_ptr<TSFTPClient*> OwnerCell; // cleared on destruction; events check it
    std::shared_ptr<TWorker> Worker;
};

} // namespace korvane
