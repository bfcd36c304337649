/*
 * Runs the side panel that lists the current tab's remote directory: an editable address box with
 * Up and Refresh buttons above a one-column list of entries. ShowPanel copies a panel's directory,
 * encoding and listing into the widgets. A double click, Up or Enter in the address box builds a
 * directory change that ChangeDirectory runs as a hidden command. When it ends, RefreshListing
 * asks for a new listing, and ShowPanel shows it only while that panel is still current.
 * FileViewBusy blocks further changes until that listing ends. eventFilter routes list drags and
 * drops, address-row resizes and Enter in the box to their handlers.
 */
#include "korvane/FileView.h"

#include "korvane/ConfirmDialog.h"
#include "korvane/ConnectionPanel.h"
#include "ui/Prompts.h"
#include "ui/Text.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace korvane {
namespace {

// Holds the number FileViewImage gave the entry; it picks the icon and tells the up entry and
// files apart.
constexpr int ImageRole = Qt::UserRole;
constexpr int NameRole = Qt::UserRole + 1; // the name's bytes; the caption is for showing

// Drops of local files only; a drag of our own (source set) would download onto itself.
bool LocalFiles(const QDropEvent& event) {
    if (event.source() || !event.mimeData()->hasUrls()) return false;
    const QList<QUrl> urls = event.mimeData()->urls();
    // A drop with no URLs is refused too, since all_of alone would accept an empty list.
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}
constexpr int ListMargin = 4;

} // namespace

TFileView::TFileView(IPanelOwner& owner, QWidget* parent) : QWidget(parent), Owner(owner) {
    setObjectName("FileView");
    Pnl_Address = new QWidget(this);
    Pnl_Address->setObjectName("Pnl_Address");
    Edit_CurrDir = new QComboBox(Pnl_Address);
    Edit_CurrDir->setObjectName("Edit_CurrDir");
    Edit_CurrDir->setEditable(true);
    Edit_CurrDir->setInsertPolicy(QComboBox::NoInsert); // its drop-down list stays empty
    Btn_DirUp = new QToolButton(Pnl_Address);
    Btn_DirUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    Btn_DirUp->setToolTip("Up");
    Btn_Refresh = new QToolButton(Pnl_Address);
    Btn_Refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Btn_Refresh->setToolTip("Refresh");
    // The row is as tall as the taller of the box and the Up button, and Pnl_AddressResize gives
    // each child that full height.
    Pnl_Address->setFixedHeight(
        std::max(Edit_CurrDir->sizeHint().height(), Btn_DirUp->sizeHint().height()));
    // The row has no layout: its Resize events reach eventFilter, which places the box and buttons
    // by hand.
    Pnl_Address->installEventFilter(this);
    // Keys reach the box itself (its line edit passes focus on to it), which hands them to
    // the line edit directly: Enter is seen here or nowhere.
    Edit_CurrDir->installEventFilter(this);

    TV_FileView = new QTreeWidget(this);
    TV_FileView->setObjectName("TV_FileView");
    TV_FileView->setColumnCount(1);
    TV_FileView->setHeaderLabels({"Name"});
    TV_FileView->setHeaderHidden(true);
    TV_FileView->header()->setStretchLastSection(true);
    TV_FileView->setRootIsDecorated(false);
    TV_FileView->setUniformRowHeights(
        true); // a long listing is laid out without measuring each row
    TV_FileView->setFrameShape(QFrame::NoFrame);
    TV_FileView->setStyleSheet(QString("QTreeWidget { padding: %1px; }").arg(ListMargin));
    TV_FileView->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pnl_Address);
    layout->addWidget(TV_FileView, 1);

    // Presses, moves, drags and drops on the list's viewport go through ListEvent before the tree
    // sees them.
    TV_FileView->viewport()->installEventFilter(this);
    // Without this the viewport gets no DragEnter, so ListEvent could never accept a drop.
    TV_FileView->viewport()->setAcceptDrops(true);

    // The clicked item is ignored: TV_FileViewDblClick acts on the selected item.
    connect(TV_FileView, &QTreeWidget::itemDoubleClicked, this, [this] { TV_FileViewDblClick(); });
    connect(Btn_DirUp, &QToolButton::clicked, this, &TFileView::Btn_DirUpClick);
    connect(Btn_Refresh, &QToolButton::clicked, this, &TFileView::Btn_RefreshClick);
}

int TFileView::ImageOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, ImageRole).toInt() : -1;
}

std::string TFileView::NameOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, NameRole).toByteArray().toStdString() : std::string();
}

// The current item counts only while selected, because it can stay current after the selection is
// cleared.
QTreeWidgetItem* TFileView::SelectedItem() const {
    QTreeWidgetItem* item = TV_FileView->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

// The up entry gives an empty name, so it can neither be dragged nor returned by SelectedName.
std::string TFileView::EntryNameOf(const QTreeWidgetItem* item) {
    if (!item || ImageOf(item) == FileViewImageUp) return {};
    return item->data(0, NameRole).toByteArray().toStdString();
}

std::string TFileView::SelectedName() const {
    return EntryNameOf(SelectedItem());
}

void TFileView::FillFileView(const std::vector<TParsedEntry>& entries, std::string_view encoding) {
    // A copy is sorted, so the caller's listing keeps its order.
    std::vector<TParsedEntry> sorted = entries;
    SortForFileView(sorted);
    // Indexed by image number: 0 gets the parent-folder icon, 1 the folder icon and 2 the file
    // icon. Any other number leaves the row without an icon.
    const QIcon icons[] = {style()->standardIcon(QStyle::SP_FileDialogToParent),
                           style()->standardIcon(QStyle::SP_DirIcon),
                           style()->standardIcon(QStyle::SP_FileIcon)};
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(sorted.size()));
    for (const TParsedEntry& e : sorted) {
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(FileViewDisplayName(e.Name, encoding))});
        const int image = FileViewImage(e);
        item->setData(0, ImageRole, image);
        item->setData(0, NameRole, QByteArray::fromStdString(e.Name));
        if (image >= 0 && image <= 2) item->setIcon(0, icons[image]);
        items.append(item);
    }
    // With updates off, clearing the tree and adding the whole list cause one repaint, not one per
    // row.
    TV_FileView->setUpdatesEnabled(false);
    TV_FileView->clear();
    TV_FileView->addTopLevelItems(items);
    TV_FileView->setUpdatesEnabled(true);
}

void TFileView::ShowPanel(const TPC* panel) {
    // Cleared first, so a null panel leaves an empty address and an empty list. ShownDir keeps the
    // listed bytes, so Enter can send them back unchanged.
    ShownDir.clear();
    ShownDirText.clear();
    ShownEncoding.clear();
    if (panel) {
        ShownEncoding = panel->Session().HostEncoding();
        ShownDir = panel->CurrentDir();
        ShownDirText = QString::fromStdString(FileViewDisplayName(ShownDir, ShownEncoding));
        FillFileView(panel->Listing(), ShownEncoding);
    } else {
        TV_FileView->clear();
    }
    Edit_CurrDir->setEditText(ShownDirText);
    Edit_CurrDir->setToolTip(ShownDirText);
}

void TFileView::RefreshListing(TPC& panel, std::function<void()> done) {
    // A closed session lists nothing: done runs at once and ListingDone is not emitted.
    if (!panel.Session().Opened()) {
        if (done) done();
        return;
    }
    // The tab may close before the listing ends, and the QPointer then reads null.
    QPointer<TPC> guard(&panel);
    // The result is shown only while that panel is still current, so a listing that ends for a
    // background tab leaves the shown one alone. done always runs, and ListingDone follows only
    // while the panel is alive, listed or not.
    auto finish = [this, guard, done](bool listed) {
        // A failing listing says nothing and leaves what was shown.
        if (guard && listed && Owner.Current() == guard.data()) ShowPanel(guard);
        if (done) done();
        if (guard) emit ListingDone(guard);
    };
    // A listing that cannot start is a failing listing.
    if (!panel.RefreshListing(finish)) finish(false);
}

bool TFileView::RequireConnection() {
    if (Owner.CurrentConnected()) return true;
    ShowNotConnected(Owner.DialogParent());
    return false;
}

void TFileView::ChangeDirectory(const TShellText& command) {
    TPC* panel = Owner.Current();
    if (!panel) return;
    // A refused command only puts its reason in the status bar; FileViewBusy is not set.
    if (command.Refused()) {
        Owner.ShowStatusMessage(FromBytes(command.Refusal));
        return;
    }
    if (panel->Session().CommandRunning()) {
        // Typed now, the change would go to the running program, not to the shell.
        Owner.ShowStatusMessage("The shell is still running a command; change the folder at "
                                "its prompt.");
        return;
    }
    // Cleared only inside after: at once when no panel is left to list, otherwise when the
    // follow-up listing ends. Until then double click, Up and Enter are ignored, but Refresh is
    // not.
    FileViewBusy = true;
    QPointer<TPC> guard(panel);
    // failed is true for a non-zero ErrorCode or a command that never started, and both show the
    // timeout message.
    auto after = [this, guard](bool failed) {
        if (failed)
            TPrompts::Message({Owner.DialogParent(), "Korvane", "Request to the server timed out",
                               TPromptKind::Plain, QMessageBox::Ok, QMessageBox::Ok});
        // The listing of the panel now current, as the directory change ends.
        TPC* current = guard ? Owner.Current() : nullptr;
        // The listing is of the panel current now, which may not be the one that ran the command.
        // If that one is gone, nothing is listed.
        if (!current) {
            FileViewBusy = false;
            return;
        }
        RefreshListing(*current, [this] { FileViewBusy = false; });
    };
    // RunHidden returning false means nothing was sent, so after(true) runs at once: the message
    // shows and a listing still follows.
    if (!panel->RunHidden(command.Text,
                          [after](const TCommandResult& r) { after(r.ErrorCode != 0); }))
        after(true);
}

void TFileView::TV_FileViewDblClick() {
    if (FileViewBusy) return;
    if (!RequireConnection()) return;
    QTreeWidgetItem* item = SelectedItem();
    // Only files are skipped. NameOf, unlike EntryNameOf, gives the up entry its own name, so it
    // changes directory like a folder.
    if (!item || ImageOf(item) == FileViewKindFile) return;
    ChangeDirectory(ChangeDirCommand(NameOf(item)));
}

void TFileView::Btn_DirUpClick() {
    if (FileViewBusy) return;
    if (!RequireConnection()) return;
    ChangeDirectory({std::string(ChangeDirUpCommand), {}});
}

void TFileView::Btn_RefreshClick() {
    if (!RequireConnection()) return;
    // The listing is requested anyway; the message only says it waits for the prompt.
    if (Owner.Current()->Session().CommandRunning())
        Owner.ShowStatusMessage("The folder is listed at the shell's next prompt.");
    RefreshListing(*Owner.Current());
}

// True consumes the key. Other keys, and Enter while busy or not connected, go on to the box.
bool TFileView::Edit_CurrDirKeyPress(int key) {
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || FileViewBusy) return false;
    if (!RequireConnection()) return false; // the key goes on to the box
    // The shown directory, untouched, goes back as listed; typed text in the host's encoding.
    // Either is a path, quoted like any name.
    const QString typed = Edit_CurrDir->currentText();
    // Enter on an empty box is swallowed and sends nothing.
    if (typed.isEmpty()) return true;
    // The unedited text sends ShownDir's listed bytes, so a name that is not valid in the encoding
    // survives. Edited text, or any text while nothing was listed (ShownDir empty), is converted
    // by ToHostBytes.
    ChangeDirectory(TypedChangeDirCommand(
        typed == ShownDirText && !ShownDir.empty() ? ShownDir : ToHostBytes(typed, ShownEncoding)));
    return true;
}

// Laid out from the right. Example: width 300 and button hints of 24 put Refresh at 276 -
// AddressGap and Up at 252 - 2*AddressGap, leaving the box 252 - 3*AddressGap wide. A row narrower
// than the buttons gets a box of width 0.
void TFileView::Pnl_AddressResize() {
    const int width = Pnl_Address->width();
    const int height = Pnl_Address->height();
    const int refreshLeft = width - Btn_Refresh->sizeHint().width() - AddressGap;
    Btn_Refresh->setGeometry(refreshLeft, 0, Btn_Refresh->sizeHint().width(), height);
    const int upLeft = refreshLeft - Btn_DirUp->sizeHint().width() - AddressGap;
    Btn_DirUp->setGeometry(upLeft, 0, Btn_DirUp->sizeHint().width(), height);
    Edit_CurrDir->setGeometry(0, 0, std::max(0, upLeft - AddressGap), height);
}

// Returns true when the event was used here, which keeps it from the tree.
bool TFileView::ListEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        DragStart = mouse->position().toPoint();
        // Only a left press on a real entry gives a name. A press on the up entry or empty space
        // leaves it empty, so no drag can start.
        DragName =
            mouse->button() == Qt::LeftButton ? EntryNameOf(TV_FileView->itemAt(DragStart)) : "";
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag needs DragData set, a name from the press, the left button still held and a
        // Manhattan distance of at least startDragDistance.
        if (!DragData || DragName.empty() || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - DragStart).manhattanLength() <
                QApplication::startDragDistance())
            return false;
        auto* drag = new QDrag(TV_FileView);
        drag->setMimeData(DragData(DragName));
        // Cleared before exec, so later moves of the same press do not start a second drag.
        DragName.clear();
        drag->exec(Qt::CopyAction);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Without FilesDropped, or for anything but local files, the event goes to the viewport's
        // own handling.
        if (!FilesDropped || !LocalFiles(*drop)) return false;
        drop->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!FilesDropped || !LocalFiles(*drop)) return false;
        drop->acceptProposedAction();
        // Only local file URLs reach here, never a drag that started in this program.
        FilesDropped(drop->mimeData()->urls());
        return true;
    }
    default:
        return false;
    }
}

bool TFileView::eventFilter(QObject* watched, QEvent* event) {
    // The viewport comes first, and an event ListEvent used stops here.
    if (TV_FileView && watched == TV_FileView->viewport() && ListEvent(event)) return true;
    // A resize is not consumed, so the address row still gets its own Resize event.
    if (watched == Pnl_Address && event->type() == QEvent::Resize) Pnl_AddressResize();
    // The handler's result is returned directly, so a consumed Enter never reaches the box's line
    // edit.
    if (watched == Edit_CurrDir && event->type() == QEvent::KeyPress)
        return Edit_CurrDirKeyPress(static_cast<QKeyEvent*>(event)->key());
    return QWidget::eventFilter(watched, event);
}

} // namespace korvane
