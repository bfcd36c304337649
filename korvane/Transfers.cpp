/*
 * Turns menu items, file dialogs, drops onto the File View and drags out of it into transfers
 * between the current panel and this machine. Each panel gets one TTransferQueue, created on first
 * use and dropped when the panel is destroyed. Start gives each transfer its own key, and Keys
 * maps that key to (panel, queue id). The transfers panel, the status-bar total and the
 * WhenFinished callbacks are all addressed by key. Queues report through a dispatcher that posts
 * onto this object's thread, so Changed and Show run there.
 */
#include "korvane/Transfers.h"

#include "config/StaleTemporaries.h"
#include "config/UserConfiguration.h"
#include "engine/TransferNames.h"
#include "engine/TransferQueue.h"
#include "korvane/ConflictDialog.h"
#include "korvane/ConnectionPanel.h"
#include "korvane/FileView.h"
#include "korvane/TransferDrag.h"
#include "korvane/TransfersPanel.h"
#include "session/FileViewListing.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>

namespace korvane {

namespace {

// Compared against Session().Protocol() to recognise a Telnet tab.
constexpr int TelnetProtocol = 1;

// Local paths cross as bytes in the file system's encoding, so names that are not valid text
// survive the round trip.
std::string LocalBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString LocalText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A name of the tab's side as the File View shows it.
QString HostText(TPC& panel, const std::string& bytes) {
    // Host names are bytes in the tab's encoding; the converted text is used only for labels.
    return QString::fromStdString(FileViewDisplayName(bytes, panel.Session().HostEncoding()));
}

} // namespace

TTransfers::TTransfers(IPanelOwner& owner, TFileView& fileView, QStatusBar* statusBar,
                       QObject* parent)
    : QObject(parent), Owner(owner), FileView(fileView) {
    Clock.start();
    // The journal lives in the config folder, beside known_hosts. What transfers of a
    // killed Korvane left on this machine goes now; on a server, with the next session there.
    const std::string knownHosts = Owner.KnownHostsFile();
    const std::size_t slash = knownHosts.rfind('/');
    const std::string config = slash == std::string::npos ? "." : knownHosts.substr(0, slash);
    // Leftovers are removed before the journal is opened on the same folder.
    RemoveKilledTransfers(config);
    Journal = std::make_shared<TTransferJournal>(config);
    Panel = new TTransfersPanel(Owner.DialogParent());
    Panel->setWindowFlag(Qt::Tool);
    Panel->OnCancel = [this](int key) { Cancel(key); };
    Panel->OnClearFinished = [this] {
        // One button clears the finished transfers of every tab's queue.
        for (auto& [panel, queue] : Queues)
            queue->ClearFinished();
    };
    Conflicts = new TConflictDialog(Owner.DialogParent());
    StatusTotal = new QLabel(statusBar);
    StatusTotal->setObjectName("TransfersTotal");
    if (statusBar) statusBar->addPermanentWidget(StatusTotal);
    connect(Panel, &TTransfersPanel::TotalChanged, StatusTotal, &QLabel::setText);
    // Drops become uploads into the current folder. Drags get mime data whose download runs only
    // when a target asks for it.
    FileView.FilesDropped = [this](const QList<QUrl>& files) { Dropped(files); };
    FileView.DragData = [this](const std::string& name) {
        return new TRemoteDragData([this, name] { return StageForDrag(name); });
    };
}

TTransfers::~TTransfers() {
    // Cleared in the body, so the queues go before any other member.
    Queues.clear(); // their workers stop before the windows they report to
}

// Empty means transfers are possible. Otherwise the reason is given, checked in this order: no
// panel, Telnet, not connected.
QString TTransfers::Unavailable(const TPC* panel) {
    if (!panel) return "No connection is open.";
    if (panel->Session().Protocol() == TelnetProtocol)
        return "Downloads and uploads need an SSH connection; this tab uses Telnet.";
    if (!panel->IsConnected()) return "You are not connected.";
    return {};
}

void TTransfers::AddMenuItems(QMenu& menu) {
    const QString why = Unavailable(Owner.Current());
    // Download needs a selected entry; the two uploads need only an available connection.
    const bool entry = !FileView.SelectedName().empty();
    if (!menu.isEmpty()) menu.addSeparator();
    QAction* download = menu.addAction("Download...", this, [this] { DownloadClick(); });
    download->setObjectName("DownloadAction");
    download->setEnabled(why.isEmpty() && entry);
    QAction* upload = menu.addAction("Upload...", this, [this] { UploadClick(); });
    upload->setObjectName("UploadAction");
    QAction* folder = menu.addAction("Upload Folder...", this, [this] { UploadFolderClick(); });
    folder->setObjectName("UploadFolderAction");
    // When transfers are unavailable, all three actions are disabled and show the reason as a
    // tooltip.
    for (QAction* action : {download, upload, folder}) {
        if (!why.isEmpty()) {
            action->setEnabled(false);
            action->setToolTip(why);
        }
    }
    menu.setToolTipsVisible(true);
}

void TTransfers::DownloadClick() {
    TPC* panel = Owner.Current();
    const std::string name = FileView.SelectedName();
    // Checked again, because the connection may have changed since the menu was built.
    if (!panel || name.empty() || !Unavailable(panel).isEmpty()) return;
    const auto folder = TPrompts::FolderName(Owner.DialogParent(), "Download to", DownloadFolder());
    if (!folder) return;
    Owner.Settings().LastDownloadFolder = LocalBytes(*folder);
    Download(*panel, {name}, LocalBytes(*folder));
}

// The last folder is used if it still exists, then the desktop's download folder if it exists,
// then home.
QString TTransfers::DownloadFolder() const {
    const QString last = LocalText(Owner.Settings().LastDownloadFolder);
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    // Qt names ~/Downloads even where the desktop made no such folder.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
    return QDir::homePath();
}

void TTransfers::UploadClick() {
    TPC* panel = Owner.Current();
    if (!panel || !Unavailable(panel).isEmpty()) return;
    const auto files = TPrompts::OpenFileNames(Owner.DialogParent(), "Upload", QDir::homePath());
    if (files) Upload(*panel, *files, panel->CurrentDir());
}

void TTransfers::UploadFolderClick() {
    TPC* panel = Owner.Current();
    if (!panel || !Unavailable(panel).isEmpty()) return;
    const auto folder =
        TPrompts::FolderName(Owner.DialogParent(), "Upload Folder", QDir::homePath());
    if (folder) Upload(*panel, {*folder}, panel->CurrentDir());
}

TTransferQueue* TTransfers::QueueOf(TPC& panel) {
    auto it = Queues.find(&panel);
    if (it != Queues.end()) return it->second.get();
    // Every queue report is posted as a queued call, so it runs on this object's thread after the
    // current call returns.
    TDispatcher dispatcher = [this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    };
    // A local shell's files are on this machine: its transfers are plain copies.
    auto queue = panel.Connection->IsLocalShell()
                     ? std::make_unique<TTransferQueue>(dispatcher)
                     : std::make_unique<TTransferQueue>(dispatcher, panel.Session().SameLogin());
    TPC* key = &panel;
    queue->Journal = Journal;
    queue->OnChanged = [this, key](const TTransferStatus& s) { Changed(key, s); };
    queue->OnConflict = [this](const TConflictQuestion& q) { return Conflicts->Ask(q); };
    // The captured pointer is only used as a map key after the panel is gone.
    connect(&panel, &QObject::destroyed, this, [this, key] { DropQueue(key); });
    return Queues.emplace(&panel, std::move(queue)).first->second.get();
}

int TTransfers::Start(TPC& panel, TTransferRequest request, const QString& name) {
    const int key = NextKey++;
    // Keys come from NextKey, while Download, Upload and Show return 0 for no transfer.
    Names[key] = name;
    // The queue reports the new transfer at once: its key must be known by then.
    Keys[key] = {&panel, 0};
    TTransferQueue* queue = QueueOf(panel);
    Keys[key].Id = queue->Add(std::move(request));
    // Sent explicitly once the id is known, because a report arriving during Add found no key and
    // was dropped.
    Changed(&panel, *queue->Find(Keys[key].Id));
    ShowPanel();
    return key;
}

int TTransfers::Download(TPC& panel, const std::vector<std::string>& names,
                         const std::string& localFolder) {
    if (!Unavailable(&panel).isEmpty() || names.empty()) return 0;
    TTransferRequest request;
    request.Direction = TTransferDirection::Download;
    request.SourceFolder = panel.CurrentDir();
    request.Names = names;
    request.TargetFolder = localFolder;
    // Example: three names give "Download 3 items to /home/u/Downloads".
    const QString what =
        names.size() == 1 ? HostText(panel, names.front()) : QString("%1 items").arg(names.size());
    return Start(panel, std::move(request),
                 QString("Download %1 to %2").arg(what, LocalText(localFolder)));
}

int TTransfers::Upload(TPC& panel, const QStringList& localPaths, const std::string& remoteFolder) {
    if (!Unavailable(&panel).isEmpty() || localPaths.isEmpty()) return 0;
    // One transfer per local folder the paths come from.
    std::map<QString, std::vector<std::string>> byFolder;
    for (const QString& path : localPaths) {
        // cleanPath removes a trailing slash: "/home/u/dir/" gives the name "dir" in the folder
        // "/home/u".
        const QFileInfo info(QDir::cleanPath(path));
        byFolder[info.absolutePath()].push_back(LocalBytes(info.fileName()));
    }
    int key = 0;
    for (auto& [folder, names] : byFolder) {
        TTransferRequest request;
        request.Direction = TTransferDirection::Upload;
        request.SourceFolder = LocalBytes(folder);
        const QString what =
            names.size() == 1 ? LocalText(names.front()) : QString("%1 items").arg(names.size());
        request.Names = std::move(names);
        request.TargetFolder = remoteFolder;
        key = Start(panel, std::move(request),
                    QString("Upload %1 to %2").arg(what, HostText(panel, remoteFolder)));
    }
    return key;
}

void TTransfers::Dropped(const QList<QUrl>& files) {
    TPC* panel = Owner.Current();
    const QString why = Unavailable(panel);
    if (!why.isEmpty()) {
        TPrompts::Error(Owner.DialogParent(), "Korvane", why);
        return;
    }
    QStringList paths;
    // Non-local URLs are ignored; if none remain, Upload returns 0 without starting.
    for (const QUrl& url : files)
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    Upload(*panel, paths, panel->CurrentDir());
}

QList<QUrl> TTransfers::StageForDrag(const std::string& name) {
    TPC* panel = Owner.Current();
    if (!panel || !Unavailable(panel).isEmpty()) return {};
    // The entry is already a file here: nothing to stage.
    if (panel->Connection->IsLocalShell()) {
        // A local shell's entry is referenced in place, but only when SafeEntryName accepts it.
        if (!SafeEntryName(name)) return {};
        return {QUrl::fromLocalFile(LocalText(JoinPath(panel->CurrentDir(), name)))};
    }
    // Created on the first remote drag and kept for this object's lifetime.
    if (!Staging) Staging = std::make_unique<QTemporaryDir>();
    // A folder per drag: nothing is in the way, so nothing is asked.
    const QString folder = Staging->path() + "/" + QString::number(NextKey);
    if (!Staging->isValid() || !QDir().mkpath(folder)) return {};
    const int key = Download(*panel, {name}, LocalBytes(folder));
    if (key == 0) return {};
    // A nested event loop holds the drop target until the download ends; Show calls the
    // WhenFinished entry, which quits the loop.
    QEventLoop wait;
    WhenFinished[key] = [&wait] { wait.quit(); };
    // The loop is entered only while the transfer is still running; a transfer already finished
    // would send no further report to quit it.
    if (const TTransferStatus* s = Status(key); s && !s->Finished()) wait.exec();
    WhenFinished.erase(key);
    const TTransferStatus* s = Status(key);
    // Failure, cancellation or a closed tab gives the target no URL.
    if (!s || s->State != TTransferState::Done) return {};
    return {QUrl::fromLocalFile(folder + "/" + LocalText(name))};
}

// Unknown keys, and keys whose panel's queue is gone, are ignored.
void TTransfers::Cancel(int key) {
    const auto it = Keys.find(key);
    if (it == Keys.end()) return;
    const auto queue = Queues.find(it->second.Panel);
    if (queue != Queues.end()) queue->second->Cancel(it->second.Id);
}

const TTransferStatus* TTransfers::Status(int key) const {
    const auto it = Keys.find(key);
    if (it == Keys.end()) return nullptr;
    const auto queue = Queues.find(it->second.Panel);
    return queue == Queues.end() ? nullptr : queue->second->Find(it->second.Id);
}

int TTransfers::Show(TPC* panel, const TTransferStatus& status) {
    int key = 0;
    // A linear search for the key with this (panel, id); a later match overwrites an earlier one.
    for (const auto& [k, where] : Keys)
        if (where.Panel == panel && where.Id == status.Id) key = k;
    if (key == 0) return 0; // reported while Start is still adding it
    Panel->Update(key, Names[key], status, Clock.elapsed());
    if (!status.Finished()) return key;
    // Finished reports only; this is how StageForDrag's wait ends.
    if (const auto done = WhenFinished.find(key); done != WhenFinished.end()) done->second();
    return key;
}

void TTransfers::Changed(TPC* panel, const TTransferStatus& status) {
    // Only finished transfers that have a key go on to the listing check.
    if (Show(panel, status) == 0 || !status.Finished()) return;
    // Whatever arrived of an upload into the shown folder is shown.
    if (status.Request.Direction == TTransferDirection::Upload && Owner.Current() == panel &&
        status.Request.TargetFolder == panel->CurrentDir())
        FileView.RefreshListing(*panel);
}

void TTransfers::DropQueue(TPC* panel) {
    const auto it = Queues.find(panel);
    if (it == Queues.end()) return;
    // The queue is removed from the map first, so Status and Cancel no longer reach it while its
    // transfers are shown. It is destroyed when this function returns.
    std::unique_ptr<TTransferQueue> queue = std::move(it->second);
    Queues.erase(it);
    // The tab's session goes with it: what has not ended is shown as cancelled.
    for (TTransferStatus status : queue->Transfers()) {
        if (status.Finished()) continue;
        status.State = TTransferState::Cancelled;
        status.Text = "The tab was closed.";
        Show(panel, status); // the panel is half destroyed: nothing more is asked of it
    }
}

void TTransfers::ShowPanel() {
    // A visible panel stays where it is.
    if (Panel->isVisible()) return;
    // First shown over the middle of the main window; later where the user left it.
    if (QWidget* owner = Owner.DialogParent(); owner && !PanelPlaced) {
        PanelPlaced = true;
        // Centred over the whole top-level window, frame included.
        const QRect main = owner->window()->frameGeometry();
        QRect placed(QPoint(), Panel->size());
        placed.moveCenter(main.center());
        Panel->move(placed.topLeft());
    }
    Panel->show();
}

} // namespace korvane
