// The File View beside the terminals: the directory box with Up and Refresh,
// and the list of the current panel's remote directory. Listings and
// directory changes run as hidden commands of the panel's session.
#pragma once

#include "session/FileViewListing.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QMimeData;
class QUrl;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane {

class IPanelOwner;
class TPC;

class TFileView : public QWidget {
    Q_OBJECT
public:
    // Seconds a listing or a directory change may take before it counts as failed.
    static constexpr int WaitLimitSeconds = 4;
    static constexpr int AddressGap = 4;

    TFileView(IPanelOwner& owner, QWidget* parent);

    // Lists the panel's directory; done runs when it has finished, however it went.
    void RefreshListing(TPC& panel, std::function<void()> done = {});
    // Names show decoded (UTF-8, else the connection's encoding); items keep the bytes.
    void FillFileView(const std::vector<TParsedEntry>& entries, std::string_view encoding = {});
    // The list and directory box of panel (a tab switch), or empty ones (no tab left).
    void ShowPanel(const TPC* panel);

    void TV_FileViewDblClick();
    void Btn_DirUpClick();
    void Btn_RefreshClick();
    // True when the key was used up.
    bool Edit_CurrDirKeyPress(int key);
    void Pnl_AddressResize();

    // The picture of an item: 0 "..", 1 folder or link, 2 anything else.
    static int ImageOf(const QTreeWidgetItem* item);
    // The remote name of an item as listed (bytes), never the text shown.
    static std::string NameOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* SelectedItem() const;
    // The selected entry's name as the listing gave it (bytes); "" for none and "..".
    std::string SelectedName() const;
    // The name of an entry that can be transferred; "" for none and "..".
    static std::string EntryNameOf(const QTreeWidgetItem* item);

    // Dragging an entry out takes its data from DragData; dropping local files calls
    // FilesDropped. Unset, the list neither starts drags nor takes drops.
    std::function<QMimeData*(const std::string& name)> DragData;
    std::function<void(const QList<QUrl>& files)> FilesDropped;

    bool FileViewBusy = false;
    QWidget* Pnl_Address;
    QComboBox* Edit_CurrDir;
    QToolButton* Btn_DirUp;
    QToolButton* Btn_Refresh;
    QTreeWidget* TV_FileView = nullptr;

signals:
    // A listing has finished (filled or not).
    void ListingDone(TPC* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the directory change, or says in the status bar why it was refused.
    void ChangeDirectory(const TShellText& command);
    bool RequireConnection();
    bool ListEvent(QEvent* event);

    QPoint DragStart;
    std::string DragName; // the entry under the pressed mouse button

    IPanelOwner& Owner;
    std::string ShownDir; // the current directory as listed (bytes)
    QString ShownDirText; // and as the box shows it
    std::string ShownEncoding;
};

} // namespace korvane
