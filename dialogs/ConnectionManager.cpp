/*
 * Builds the connection manager around the program's one connection list. The tree shows one row
 * per entry in list order, so a row index is a list index, and the buttons create, edit, delete or
 * import entries. Each change goes through SaveAndAnnounce, which writes conn.ini and then tells
 * other instances. RefreshTree then rebuilds the rows and selects LastSelected again. A password
 * keeper shared with the list and the settings moves passwords between the entries and the desktop
 * keyring.
 */
#include "dialogs/ConnectionManager.h"

#include "config/AtomicFile.h"
#include "dialogs/ConnectionProperties.h"
#include "dialogs/SshConfigImport.h"
#include "engine/SshConfig.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {
constexpr const char* MessageTitle = "Korvane";
// The UI waits on the keyring: one that answers does so in milliseconds; a bus that never
// answers, or a keyring waiting on an unlock prompt, costs this once, and is then left
// alone for a while (passwords stay in the files meanwhile).
constexpr auto KeyringTimeout = std::chrono::milliseconds(2000);
constexpr auto KeyringQuiet = std::chrono::seconds(60);

// Shows the error's own text in a message box under the program title.
void ReportFileError(QWidget* parent, const TFileError& e) {
    TPrompts::Error(parent, MessageTitle, QString::fromStdString(e.what()));
}
} // namespace

TFormConnection::TFormConnection(TUserConfiguration& settings, TSSHConnectionList& list,
                                 std::string connIniPath, TFormConnectionProps& props,
                                 QWidget* parent)
    : QDialog(parent), ConnectionList(list), Settings(settings),
      ConnIniPath(std::move(connIniPath)), Props(props),
      Passwords(std::make_shared<TSavedPasswords>(
          CreateDesktopKeyring(KeyringTimeout, KeyringQuiet), Settings)) {
    // The list and the settings hold the same keeper, so both store and read passwords through the
    // one keyring made here.
    ConnectionList.SetPasswordKeeper(Passwords);
    Settings.SetPasswordKeeper(Passwords);
    setWindowTitle("Connections");
    Label7 = new QLabel("Choose connection");
    ConnTreeView = new QTreeWidget;
    ConnTreeView->setHeaderHidden(true);
    ConnTreeView->setRootIsDecorated(false);
    // Several at once (Ctrl or Shift click) open together.
    ConnTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(ConnTreeView, &QTreeWidget::itemSelectionChanged, this,
            &TFormConnection::ConnTreeViewChange);
    connect(ConnTreeView, &QTreeWidget::itemDoubleClicked, this,
            &TFormConnection::ConnTreeViewDblClick);

    btnNewConnection = new QPushButton("New...");
    btnConnectionProperties = new QPushButton("Properties...");
    btnDeleteConnection = new QPushButton("Delete");
    btnImportSshConfig = new QPushButton("Import from ~/.ssh/config...");
    btnConnect = new QPushButton("Connect");
    btnConnect->setDefault(true);
    btnClose = new QPushButton("Close");
    chkOpenInTabs = new QCheckBox("Open connections in tabs");
    chkOpenInTabs->setChecked(true);
    chkOpenAsPanes = new QCheckBox("Open several as panes of one tab");
    chkOpenAsPanes->setChecked(true);
    connect(btnNewConnection, &QPushButton::clicked, this, &TFormConnection::btnNewConnectionClick);
    connect(btnConnectionProperties, &QPushButton::clicked, this,
            &TFormConnection::btnConnectionPropertiesClick);
    connect(btnDeleteConnection, &QPushButton::clicked, this,
            &TFormConnection::btnDeleteConnectionClick);
    connect(btnImportSshConfig, &QPushButton::clicked, this,
            &TFormConnection::btnImportSshConfigClick);
    connect(btnConnect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* side = new QVBoxLayout;
    side->addWidget(btnNewConnection);
    side->addWidget(btnConnectionProperties);
    side->addWidget(btnDeleteConnection);
    side->addWidget(btnImportSshConfig);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(ConnTreeView);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkOpenInTabs);
    bottom->addWidget(chkOpenAsPanes);
    bottom->addStretch();
    bottom->addWidget(btnConnect);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label7);
    layout->addLayout(middle);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Only the tabs check box is taken from the settings and, in FormDestroy, stored back; the
    // panes box starts checked each time.
    LastSelected = Settings.Last_connection;
    chkOpenInTabs->setChecked(Settings.OpenInTabs);
}

bool TFormConnection::Execute() {
    FormShow();
    // FormShow resets SelectedIndex before RefreshTree may set it from LastSelected, so an
    // accepted dialog with no row chosen still returns false.
    return TPrompts::Exec(*this) == QDialog::Accepted && SelectedIndex >= 0;
}

bool TFormConnection::OpenInTabs() const {
    return chkOpenInTabs->isChecked();
}

std::vector<int> TFormConnection::SelectedIndexes() const {
    std::vector<int> chosen;
    // Walks the rows rather than selectedItems, so the result is in list order whatever the order
    // of the clicks.
    for (int i = 0; i < ConnTreeView->topLevelItemCount(); ++i)
        if (ConnTreeView->topLevelItem(i)->isSelected()) chosen.push_back(i);
    return chosen;
}

bool TFormConnection::OpenAsPanes() const {
    return chkOpenAsPanes->isChecked();
}

void TFormConnection::FormDestroy() {
    Settings.OpenInTabs = chkOpenInTabs->isChecked();
}

void TFormConnection::FormShow() {
    SelectedIndex = -1;
    RefreshTree();
}

int TFormConnection::SelectedNode() const {
    const auto selected = ConnTreeView->selectedItems();
    // With several rows chosen this is the first that selectedItems() returns; -1 when none is
    // chosen.
    return selected.isEmpty() ? -1 : ConnTreeView->indexOfTopLevelItem(selected.first());
}

void TFormConnection::EnableEntryButtons(bool enable) {
    // Editing and deleting are for one entry at a time.
    const bool one = enable && ConnTreeView->selectedItems().size() == 1;
    btnConnectionProperties->setEnabled(one);
    btnDeleteConnection->setEnabled(one);
    // Connect needs any selection, Properties and Delete exactly one row. Example: three rows
    // chosen leave Connect enabled and the other two disabled.
    btnConnect->setEnabled(enable);
}

void TFormConnection::RefreshTree() {
    // TreeUpdating makes ConnTreeViewChange ignore the selection signals from clearing and
    // reselecting, which would otherwise overwrite LastSelected.
    TreeUpdating = true;
    ConnTreeView->setUpdatesEnabled(false);
    ConnTreeView->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    for (int i = 0; i < ConnectionList.Count(); ++i) {
        auto* node = new QTreeWidgetItem(ConnTreeView,
                                         {QString::fromStdString(ConnectionList.Item(i)->Name)});
        node->setIcon(0, icon);
        // A LastSelected past the end, or -1, selects nothing: SelectedIndex stays -1 and the
        // entry buttons are disabled.
        if (i == LastSelected) {
            ConnTreeView->setCurrentItem(node);
            node->setSelected(true);
        }
    }
    ConnTreeView->setFocus();
    SelectedIndex = SelectedNode();
    EnableEntryButtons(SelectedIndex >= 0);
    ConnTreeView->setUpdatesEnabled(true);
    TreeUpdating = false;
}

void TFormConnection::ReloadView() {
    RefreshTree();
    const int node = SelectedNode();
    // Only an open properties dialog is refilled, from the entry now at the selected row of the
    // reread list.
    if (!Props.isVisible() || node < 0) return;
    LastSelected = node;
    Props.ResetFields();
    Props.FillDialog(*ConnectionList.Item(node));
}

void TFormConnection::ConnTreeViewChange() {
    if (TreeUpdating) return;
    SelectedIndex = SelectedNode();
    LastSelected = SelectedIndex;
    EnableEntryButtons(SelectedIndex >= 0);
}

void TFormConnection::ConnTreeViewDblClick() {
    // Going through the button means a double click with nothing selected, when Connect is
    // disabled, does not close the dialog.
    if (btnConnect->isEnabled()) btnConnect->click();
}

// conn.ini is written and announced after every change, also a failed one.
void TFormConnection::SaveAndAnnounce() {
    try {
        ConnectionList.SaveToFile(ConnIniPath);
    } catch (const TFileError& e) {
        ReportFileError(this, e);
        return;
    }
    if (AnnounceChange) AnnounceChange();
}

void TFormConnection::btnNewConnectionClick() {
    Props.ResetFields();
    if (Props.Execute() == QDialog::Accepted) {
        // The slot is added first and removed again when the dialog yields no connection. conn.ini
        // is written in both cases, and the tree is rebuilt even after Cancel.
        const int index = ConnectionList.Add();
        if (auto created = Props.CreateFromDialog()) {
            ConnectionList.SetItem(index, created);
        } else {
            TPrompts::Error(this, MessageTitle, "Error creating new connection");
            ConnectionList.Delete(index);
        }
        SaveAndAnnounce();
    }
    RefreshTree();
}

void TFormConnection::btnConnectionPropertiesClick() {
    const int index = SelectedNode();
    if (index < 0) return;
    LastSelected = index;
    // The old entry is kept so that its key and password can be compared with the edited one.
    const auto old = ConnectionList.Item(index);
    // A password in the keyring is read now, so that the field shows it.
    Passwords->LookUpConnection(*old);
    Props.FillDialog(*old);
    if (Props.Execute() == QDialog::Accepted) {
        if (auto changed = Props.CreateFromDialog()) {
            // The keyring item follows the entry, also through a rename; a password the
            // user emptied leaves it (one that could not be read stays).
            changed->PasswordKey = old->PasswordKey;
            if (changed->Password.empty() && !old->Password.empty()) {
                Passwords->Forget(*old);
                changed->PasswordKey.clear();
            }
            ConnectionList.SetItem(index, changed);
        } else
            TPrompts::Error(this, MessageTitle, "Error on setting connection's properties");
        SaveAndAnnounce();
    }
    RefreshTree();
}

void TFormConnection::btnDeleteConnectionClick() {
    const int index = SelectedNode();
    if (index < 0) return;
    const auto answer =
        TPrompts::Message({this, MessageTitle, "Delete: Are you sure?", TPromptKind::Warning,
                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok});
    if (answer != QMessageBox::Ok) return;
    // The keyring item goes first, while the index still names this entry; after Delete,
    // RefreshTree selects whatever entry now sits at LastSelected.
    Passwords->Forget(*ConnectionList.Item(index));
    ConnectionList.Delete(index);
    EnableEntryButtons(false);
    SaveAndAnnounce();
    RefreshTree();
}

void TFormConnection::btnImportSshConfigClick() {
    std::vector<std::string> taken;
    for (int i = 0; i < ConnectionList.Count(); ++i)
        taken.push_back(ConnectionList.Item(i)->Name);
    // The dialog is local, so leaving this method runs its destructor, which stops and joins its
    // reading thread even after Cancel.
    TFormSshConfigImport dialog(DefaultSshConfigFiles(), std::move(taken), this);
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return;
    std::vector<TSshImportHost> chosen = dialog.Chosen();
    if (chosen.empty()) return;
    // conn.ini holds no more: a longer list would lose its tail at the next start.
    const size_t room = static_cast<size_t>(
        std::max(0, TSSHConnectionList::MaxConnections - ConnectionList.Count()));
    // max keeps room at zero when the list is full or past it. Example: three free places and five
    // chosen hosts show "Only 3 of the 5" and keep the first three.
    if (chosen.size() > room) {
        TPrompts::Information(this, MessageTitle,
                              QString("Only %1 of the %2 chosen hosts were added: the list holds "
                                      "at most %3 connections.")
                                  .arg(room)
                                  .arg(chosen.size())
                                  .arg(TSSHConnectionList::MaxConnections));
        chosen.resize(room);
    }
    for (const TSshImportHost& host : chosen)
        *ConnectionList.Item(ConnectionList.Add()) = ConnectionForSshAlias(host);
    SaveAndAnnounce();
    RefreshTree();
}

} // namespace korvane
