// Downloads and uploads of the File View: the pop-up menu's items, drops of
// local files onto the list, drags of entries out of it, one transfer queue
// per tab (a session of its own with the tab's login), the transfers panel
// and the total on the status bar.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QStatusBar;
class QTemporaryDir;

namespace korvane {

class IPanelOwner;
class TConflictDialog;
class TFileView;
class TPC;
class TTransferJournal;
class TTransferQueue;
class TTransfersPanel;
struct TTransferRequest;
struct TTransferStatus;

class TTransfers : public QObject {
    Q_OBJECT
public:
    TTransfers(IPanelOwner& owner, TFileView& fileView, QStatusBar* statusBar, QObject* parent);
    ~TTransfers() override;

    // Why panel cannot transfer files; "" when it can.
    static QString Unavailable(const TPC* panel);
    // "Download...", "Upload...", "Upload Folder...", disabled with the reason as tooltip.
    void AddMenuItems(QMenu& menu);

    // The menu's commands: the choice of a local folder or files, then the transfer.
    void DownloadClick();
    void UploadClick();
    void UploadFolderClick();

    // Queue a transfer on the panel's own session; the panel's row key, 0 when it cannot.
    int Download(TPC& panel, const std::vector<std::string>& names, const std::string& localFolder);
    int Upload(TPC& panel, const QStringList& localPaths, const std::string& remoteFolder);
    // Local files dropped onto the File View: uploaded into its folder.
    void Dropped(const QList<QUrl>& files);
    // An entry dragged out: downloaded into a staging folder while events go on; its URL.
    QList<QUrl> StageForDrag(const std::string& name);

    void Cancel(int key);
    // nullptr for an unknown key or a forgotten transfer.
    const TTransferStatus* Status(int key) const;

    TTransfersPanel* Panel;
    TConflictDialog* Conflicts;
    QLabel* StatusTotal;

private:
    struct TKey {
        TPC* Panel;
        int Id;
    };
    TTransferQueue* QueueOf(TPC& panel);
    int Start(TPC& panel, TTransferRequest request, const QString& name);
    void Changed(TPC* panel, const TTransferStatus& status);
    // Updates the transfer's row; its key, 0 when it has none yet.
    int Show(TPC* panel, const TTransferStatus& status);
    void ShowPanel();
    void DropQueue(TPC* panel);

    // The folder the Download dialog proposes: the last one used while it exists, else
    // the desktop's download folder when there is one, else home.
    QString DownloadFolder() const;

    IPanelOwner& Owner;
    TFileView& FileView;
    std::shared_ptr<TTransferJournal> Journal;
    bool PanelPlaced = false;
    std::map<TPC*, std::unique_ptr<TTransferQueue>> Queues;
    std::map<int, TKey> Keys;
    std::map<int, QString> Names;
    std::map<int, std::function<void()>> WhenFinished;
    int NextKey = 1;
    QElapsedTimer Clock;
    std::unique_ptr<QTemporaryDir> Staging;
};

} // namespace korvane
