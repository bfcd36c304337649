#include "pellinor/RemoteFile.h"

#include "config/AtomicFile.h"
#include "engine/KeyHolder.h"
#include "engine/SshConfig.h"
#include "pellinor/EditorWindow.h"
#include "pellinor/FileEncoding.h"
#include "pellinor/LocalCopy.h"
#include "ui/HostKeyDialog.h"
#include "ui/Prompts.h"
#include "ui/SecretPrompt.h"

#include <QAction>
#include <QProgressBar>
#include <QTimer>
#include <Qsci/qsciscintilla.h>
#include <climits>
#include <cstdio>

namespace korvane {
namespace {

constexpr int AgentAuthKind = 2; // Korvane's "Agent and default keys"

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Percent of a transfer, without overflow for any size.
uint64_t Percent(uint64_t position, uint64_t total) {
    if (total == 0) return 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(position) * 100 / total);
}

// QProgressBar counts in int: larger transfers are shown scaled down.
int ProgressShift(uint64_t total) {
    int shift = 0;
    while ((total >> shift) > static_cast<uint64_t>(INT_MAX))
        ++shift;
    return shift;
}

} // namespace

TRemoteFile::TRemoteFile(TForm1& form, TEditorArguments values, TLocalPlaces places,
                         const std::string& knownHostsFile)
    : QObject(&form), Form(form), Args(std::move(values)), Places(std::move(places)),
      LocalName(LocalFileNameFor(Args.RemoteDir, Args.RemoteFileName)), KnownHosts(knownHostsFile) {
    connect(Form.actSave, &QAction::triggered, this, &TRemoteFile::actSaveExecute);
    connect(&Form, &TForm1::Closing, this, &TRemoteFile::FormClose);
    Form.CloseQuery = [this] { return FormCloseQuery(); };
}

// The window may be half destroyed here (this object is its child): touch only our own members.
TRemoteFile::~TRemoteFile() {
    Sftp.reset(); // stops the worker before this object's queued events are dropped
}

void TRemoteFile::Start() {
    Form.SetCaption(QStringLiteral("Pellinor"));
    Form.setWindowIconText(Q(Args.RemoteFileName));
    try {
        Folder = std::make_unique<TPrivateFolder>(Places);
    } catch (const std::exception& e) {
        // No safe place for the copy: nothing is downloaded, the editor stays empty.
        ShowError(Q(e.what()));
    }
    if (Folder) {
        Transfer = TTransferState::DownloadFile;
        actConnectExecute();
    }
    NameRecoveryCopies();
}

// Edits kept when an earlier editor here was ended from outside are the user's to take.
void TRemoteFile::NameRecoveryCopies() {
    std::vector<std::string> kept;
    try {
        kept = RecoveryCopiesIn(RecoveryFolderFor(Places));
    } catch (const std::exception&) {
        return; // no folder for them: none were kept either
    }
    if (kept.empty()) return;
    QString text =
        QStringLiteral("An editor that was ended from outside kept its unsaved changes in:\n");
    for (const std::string& path : kept)
        text += QStringLiteral("\n") + Q(path);
    TPrompts::Information(&Form, QStringLiteral("Pellinor"), text);
}

// Ended from outside with edits not on the server: they stay in a file beside the copy.
void TRemoteFile::KeepUnsavedEdits() {
    if (!Form.ClosingUnasked() || !(Form.actSave->isEnabled() || SaveRunning)) return;
    // In the file's encoding where it can hold the text, else UTF-8: nothing typed is lost.
    const QByteArray typed = Form.TextWithLineEnds();
    const QByteArray text = EncodeFile(QString::fromUtf8(typed), Form.FileFormat()).value_or(typed);
    try {
        WriteRecoveryCopy(RecoveryFolderFor(Places), LocalName,
                          std::string_view(text.constData(), static_cast<size_t>(text.size())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pellinor: %s\n", e.what()); // nobody is asked any more
    }
}

void TRemoteFile::EnsureClient() {
    if (Sftp) return;
    // Events arrive on the UI thread; they die with this object if still queued.
    Sftp = std::make_unique<TSFTPClient>([this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    });
    Sftp->OnConnected = [this](int code, const std::string& text) {
        wodSFTPCom1Connected(code, text);
    };
    Sftp->OnProgress = [this](uint64_t position, uint64_t total) {
        wodSFTPCom1Progress(position, total);
    };
    Sftp->OnDone = [this](int code, const std::string& text) { wodSFTPCom1Done(code, text); };
    Sftp->OnDisconnected = [this] { wodSFTPCom1Disconnected(); };
    Sftp->HostKeyPrompt = [this](const THostKeyQuestion& q) { return AskHostKey(&Form, q); };
    Sftp->SecretPrompt = [this](const TSecretQuestion& q) { return AskSecret(&Form, q); };
}

void TRemoteFile::ShowError(const QString& text) {
    TPrompts::Beep(&Form);
    TPrompts::Error(&Form, kErrorCaption, text);
}

void TRemoteFile::actConnectExecute() {
    EnsureClient();
    Sftp->Hostname = Args.Host;
    Sftp->Login = Args.Login;
    if (Args.AuthKind == AgentAuthKind) {
        // The key file and its passphrase, if any, go first; the agent's keys next.
        Sftp->Authentication = 3;
        Sftp->IdentityFile = Args.KeyFile;
        Sftp->Password.clear();
    } else if (!Args.PasswordLogin()) {
        Sftp->Authentication = 2;
        Sftp->IdentityFile = Args.KeyFile; // for a certificate beside it
        try {
            TKeyHolder key;
            key.LoadKey(Args.KeyFile, Args.KeyPassphrase);
            Sftp->PrivateKey = key.KeyText();
        } catch (const std::exception& e) {
            ShowError(Q(e.what()));
            return;
        }
    } else {
        Sftp->Authentication = 1;
        Sftp->Password = Args.Password;
    }
    Sftp->Port = Args.Port;
    Sftp->KnownHostsFile = KnownHosts;
    Sftp->SshConfigFiles = DefaultSshConfigFiles();
    Sftp->Jumps.clear();
    if (!Args.JumpHosts.empty()) {
        std::string error;
        if (!ParseJumpList(Args.JumpHosts, Sftp->Jumps, error)) {
            ShowError(QStringLiteral("Jump hosts \"") + Q(Args.JumpHosts) + "\": " + Q(error) +
                      ".");
            return;
        }
    }
    Form.SetStatusText(0, QStringLiteral("Connecting to ") + Q(Args.Host) + QStringLiteral("..."));
    Sftp->Connect();
}

void TRemoteFile::actDisconnectExecute() {
    if (Sftp) Sftp->Disconnect();
}

void TRemoteFile::wodSFTPCom1Connected(int errorCode, const std::string& errorText) {
    if (errorCode != 0 && FirstConnect && FallbackUnused) {
        FallbackUnused = false;
        Args.Login = Args.FallbackLogin;
        Args.Password = Args.FallbackPassword;
        Sftp->Login = Args.Login;
        Sftp->Password = Args.Password;
        Sftp->Disconnect();
        Sftp->Connect();
        return;
    }
    if (errorCode != 0) {
        ShowError(Q(errorText));
        return;
    }
    FirstConnect = false;
    Form.SetStatusText(0, QStringLiteral("Connected to ") + Q(Args.Host));
    WasConnected = true;
    if (Transfer == TTransferState::DownloadFile) DownloadFile();
    Form.SetCaption(QStringLiteral("Pellinor - '") + Q(Args.RemotePath()) + QStringLiteral("'") +
                    QStringLiteral("  (Logged in as '") + Q(Args.Login) + QStringLiteral("')"));
}

void TRemoteFile::DownloadFile() {
    // The copy exists with owner-only rights before any byte of it is written.
    try {
        WriteLocalCopy(LocalCopyPath(), {});
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
        return;
    }
    Sftp->Download(LocalCopyPath(), Args.RemotePath());
}

void TRemoteFile::wodSFTPCom1Progress(uint64_t position, uint64_t total) {
    const uint64_t n = std::min<uint64_t>(Percent(position, total), 100);
    const int shift = ProgressShift(total);
    QProgressBar* bar = Form.ProgressBar1;
    if (n == 100) {
        bar->setValue(0);
        bar->setMaximum(static_cast<int>(total >> shift));
    }
    bar->setMaximum(static_cast<int>(total >> shift));
    bar->setValue(static_cast<int>(std::min(position, total) >> shift));
    Form.SetStatusText(1, n == 100 ? QStringLiteral("File Transfer Progress: Completed!")
                                   : QStringLiteral("File Transfer Progress: %1%").arg(n));
}

void TRemoteFile::wodSFTPCom1Done(int errorCode, const std::string& errorText) {
    if (errorCode != 0 && errorCode != kTransferSuccessCode) {
        Form.SetStatusText(0, QStringLiteral("Error: ") + Q(errorText));
        if (Transfer == TTransferState::UploadFile && SaveRunning) {
            // The text is not on the server: saving must stay possible.
            SaveRunning = false;
            CloseWhenSaved = false;
            Form.actSave->setEnabled(true);
        }
        ShowError(Q(errorText));
        return;
    }
    switch (Transfer) {
    case TTransferState::UploadFile:
        Transfer = TTransferState::None;
        SaveRunning = false;
        // Our own upload changed the remote stamp; remember the new one.
        Sftp->QueryStamp(Args.RemotePath(),
                         [this](TSFTPClient::TRemoteStamp now) { KnownStamp = now; });
        if (CloseWhenSaved) QTimer::singleShot(0, &Form, &QWidget::close);
        break;
    case TTransferState::DownloadFile: {
        Transfer = TTransferState::None;
        std::string bytes;
        try {
            if (!ReadWholeFile(LocalCopyPath(), bytes))
                throw TFileError("Cannot read " + LocalCopyPath());
        } catch (const std::exception& e) {
            ShowError(Q(e.what()));
            return;
        }
        Form.LoadText(QByteArray::fromStdString(bytes), Args.Encoding);
        Form.SetEditable(true);
        KnownStamp = Sftp->LastDownloadStamp();
        break;
    }
    case TTransferState::None:
        Form.SetStatusText(0, QStringLiteral("Connected to ") + Q(Args.Host));
        break;
    }
}

void TRemoteFile::actSaveExecute() {
    if (SaveRunning) return;
    if (!Sftp || Sftp->State() == 0) {
        ShowError(QStringLiteral("You are not connected to server"));
        return;
    }
    if (!Folder) return; // told at the start
    const std::optional<QByteArray> bytes = Form.FileBytes();
    if (!bytes) return;
    try {
        const QByteArray& text = *bytes;
        WrittenCopy = WriteLocalCopy(
            LocalCopyPath(), std::string_view(text.constData(), static_cast<size_t>(text.size())));
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
        return;
    }
    // Disabled now: an edit made while the save runs enables it again.
    Form.actSave->setEnabled(false);
    SaveRunning = true;
    if (!KnownStamp.Valid) {
        StartUpload();
        return;
    }
    Sftp->QueryStamp(Args.RemotePath(), [this](TSFTPClient::TRemoteStamp now) {
        if (!SaveRunning) return; // the connection went away meanwhile
        const bool changed =
            !now.Valid || now.Size != KnownStamp.Size || now.MTime != KnownStamp.MTime;
        if (changed &&
            !TPrompts::Ask(&Form, QStringLiteral("Confirm"),
                           QStringLiteral("The file was changed on the server since it was opened. "
                                          "Overwrite it?"),
                           QMessageBox::NoButton)) {
            SaveRunning = false;
            CloseWhenSaved = false;
            Form.actSave->setEnabled(true);
            return;
        }
        StartUpload();
    });
}

void TRemoteFile::StartUpload() {
    // Only this user can reach the private folder; still, nothing but what was written goes up.
    if (!IsWrittenCopy(LocalCopyPath(), WrittenCopy)) {
        SaveRunning = false;
        CloseWhenSaved = false;
        Form.actSave->setEnabled(true);
        ShowError(QStringLiteral("The local copy ") + Q(LocalCopyPath()) +
                  QStringLiteral(" was changed before the upload. Nothing was uploaded."));
        return;
    }
    Transfer = TTransferState::UploadFile;
    Sftp->Upload(LocalCopyPath(), Args.RemotePath());
}

bool TRemoteFile::FormCloseQuery() {
    if (SaveRunning) {
        // Closing now would drop the upload of the last edit: close once it is done.
        CloseWhenSaved = true;
        return false;
    }
    if (!Form.actSave->isEnabled()) return true;
    switch (TPrompts::AskYesNoCancel(&Form, QStringLiteral("Confirm"),
                                     QStringLiteral("Save changes to file?"))) {
    case QMessageBox::Yes:
        actSaveExecute();
        return false;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TRemoteFile::FormClose() {
    KeepUnsavedEdits();
    if (Folder) Folder->Remove(); // the copy and its folder
}

void TRemoteFile::wodSFTPCom1Disconnected() {
    Form.SetStatusText(0, QStringLiteral("Disconnected"));
    if (SaveRunning) {
        // The upload cannot finish now; the text counts as unsaved.
        SaveRunning = false;
        CloseWhenSaved = false;
        Form.actSave->setEnabled(true);
    }
    if (!WasConnected) return;
    TPrompts::Beep(&Form);
    if (TPrompts::Ask(
            &Form, kErrorCaption,
            QStringLiteral("You were disconnected from server. Would you like to reconnect?"),
            QMessageBox::NoButton, TPromptKind::Error)) {
        Transfer = TTransferState::None;
        actConnectExecute();
    }
}

} // namespace korvane
