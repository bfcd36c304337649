// The remote file cycle of the editor window: connect (with one silent retry
// under the fallback login), download into the read-only editor, upload on
// "Save to server", the close question, and the reconnect offer after a drop.
#pragma once

#include "engine/SFTPClient.h"
#include "pellinor/EditorArguments.h"
#include "pellinor/LocalCopy.h"

#include <QObject>
#include <memory>
#include <string>

namespace korvane {

class TForm1;

class TRemoteFile : public QObject {
    Q_OBJECT
public:
    enum class TTransferState { None, DownloadFile, UploadFile };

    // places hold the private folder and the recovery copies; knownHostsFile is the
    // config folder's known_hosts.
    TRemoteFile(TForm1& form, TEditorArguments values, TLocalPlaces places,
                const std::string& knownHostsFile);
    ~TRemoteFile() override;

    // The start: caption, private folder, then the first connect and download.
    void Start();
    void actConnectExecute();
    void actSaveExecute();
    void actDisconnectExecute();

    // The private folder ("" before the start, after the close, or when none could be made).
    std::string LocalDir() const { return Folder ? Folder->Path() : std::string(); }
    const std::string& LocalFileName() const { return LocalName; }
    std::string LocalCopyPath() const { return LocalDir() + LocalName; }
    TTransferState TransferState() const { return Transfer; }
    // From "Save to server" until its upload has ended (or was given up).
    bool Saving() const { return SaveRunning; }
    TSFTPClient* Client() const { return Sftp.get(); }
    const TEditorArguments& Values() const { return Args; }

private:
    void wodSFTPCom1Connected(int errorCode, const std::string& errorText);
    void wodSFTPCom1Progress(uint64_t position, uint64_t total);
    void wodSFTPCom1Done(int errorCode, const std::string& errorText);
    void wodSFTPCom1Disconnected();
    void DownloadFile();
    void StartUpload();
    bool FormCloseQuery();
    void FormClose();
    void KeepUnsavedEdits();
    void NameRecoveryCopies();
    void ShowError(const QString& text);
    void EnsureClient();

    TForm1& Form;
    TEditorArguments Args;
    TLocalPlaces Places;
    std::unique_ptr<TPrivateFolder> Folder;
    std::string LocalName;
    TCopyIdentity WrittenCopy; // what the running save wrote
    std::string KnownHosts;
    std::unique_ptr<TSFTPClient> Sftp; // created on first use
    TTransferState Transfer = TTransferState::None;
    bool FirstConnect = true;
    bool FallbackUnused = true;
    bool WasConnected = false;
    bool SaveRunning = false;             // from the server check to the upload's end
    bool CloseWhenSaved = false;          // a close waits for the running upload
    TSFTPClient::TRemoteStamp KnownStamp; // the remote file as this editor last saw it
};

// A transfer that ends with this code has still succeeded.
inline constexpr int kTransferSuccessCode = 30027;

} // namespace korvane
