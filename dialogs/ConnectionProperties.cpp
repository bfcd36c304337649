/*
 * Edits one saved connection across four tab pages: ResetFields or FillDialog loads the fields,
 * Execute shows the dialog modally, and CreateFromDialog builds a new TSSHConnection from what is
 * left in them. The key file path and its "password protected" box live in the shared key dialog
 * FormKey, which this dialog both fills and reads. Combo entries map to stored numbers by
 * position: Protocol is the entry plus one, while TerminalType and AuthType are the entry itself.
 * Which fields are enabled follows the protocol and authentication choices, through
 * ProtocolFieldsChange and cbAuthTypeChange. Execute recomputes that state before each show.
 */
#include "dialogs/ConnectionProperties.h"

#include "dialogs/HighlightRulesPage.h"
#include "dialogs/KeyDialog.h"
#include "engine/ForwardRule.h"
#include "terminal/Encodings.h"
#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {
constexpr const char* MessageTitle = "Korvane";
constexpr int ProtocolTelnet = 0; // entry of CB_protocol
// The combo entry of the local-shell protocol, one below its stored Protocol value, like every
// other entry.
constexpr int ProtocolLocalShellEntry = LocalShellProtocol - 1;
constexpr int AuthPassword = 0; // entry of cbAuthType
constexpr int AuthPublicKey = 1;
constexpr int AuthAgent = 2; // agent and default keys, then the password
// Upper end of the keep-alive spin box; its lower end, 0, shows as "Off".
constexpr int MaxKeepAliveSeconds = 3600;
constexpr int DefaultKeepAliveSeconds = 30;
constexpr const char* TelnetPort = "23";
constexpr const char* SSHPort = "22";
} // namespace

TFormConnectionProps::TFormConnectionProps(TFormKey& formKey, QWidget* parent)
    : QDialog(parent), FormKey(formKey) {
    setWindowTitle("Connection properties");
    Pages = new QTabWidget;
    Pages->addTab(BuildMainPage(), "Main");
    Pages->addTab(BuildEmulationPage(), "Emulation");
    Pages->addTab(BuildTunnelsPage(), "Tunnels");
    HighlightPage = new THighlightRulesPage;
    Pages->addTab(HighlightPage, "Highlighting");

    Button2 = new QPushButton("OK");
    Button2->setDefault(true);
    Button1 = new QPushButton("Cancel");
    // OK goes through Button2Click, so an empty connection name keeps the dialog open. Cancel
    // rejects at once.
    connect(Button2, &QPushButton::clicked, this, &TFormConnectionProps::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(ButtonRow({Button2, Button1}));
    // With a fixed size constraint the dialog takes its layout's size hint and cannot be resized
    // by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The key dialog gets a function rather than a copy of the text, so each call reads the name
    // as it is typed at that moment.
    FormKey.ConnectionName = [this] { return Edit_connname->text(); };
}

QWidget* TFormConnectionProps::BuildMainPage() {
    auto* page = new QWidget;
    auto* general = new QGroupBox("General properties");
    auto* generalForm = new QFormLayout(general);
    Edit_connname = new QLineEdit;
    generalForm->addRow("Connection name:", Edit_connname);

    auto* connection = new QGroupBox("Connection");
    auto* form = new QFormLayout(connection);
    Edit_url = new QLineEdit;
    // Starts at the SSH port, because ResetFields selects SSH2.
    Edit_port = new QLineEdit(SSHPort);
    CB_protocol = new QComboBox;
    // The entries' order is the stored Protocol value minus one.
    CB_protocol->addItems({"Telnet", "SSH1", "SSH2", "SSH-Auto", "Local shell"});
    // activated fires only on a user's choice, not on setCurrentIndex, so FillDialog and
    // ResetFields never overwrite a stored port through CB_protocolChange. They call
    // ProtocolFieldsChange themselves.
    connect(CB_protocol, &QComboBox::activated, this, &TFormConnectionProps::CB_protocolChange);
    cbAuthType = new QComboBox;
    cbAuthType->addItems({"Password", "Public Key", "Agent and default keys"});
    connect(cbAuthType, &QComboBox::activated, this, &TFormConnectionProps::cbAuthTypeChange);
    Edit_login = new QLineEdit;
    Edit_password = new QLineEdit;
    Edit_password->setEchoMode(QLineEdit::Password);
    // The label is a member so that it can be disabled together with the password edit.
    Label14 = new QLabel("Password:");
    keyManagement = new QPushButton("Key management...");
    connect(keyManagement, &QPushButton::clicked, this, &TFormConnectionProps::keyManagementClick);
    form->addRow("Host URL:", Edit_url);
    form->addRow("Port:", Edit_port);
    form->addRow("Protocol:", CB_protocol);
    form->addRow("Authentication type:", cbAuthType);
    form->addRow("Login:", Edit_login);
    form->addRow(Label14, Edit_password);
    form->addRow(QString(), keyManagement);
    Edit_jumphost = new QLineEdit;
    Edit_jumphost->setPlaceholderText("a saved connection, or user@host:port");
    Edit_jumphost->setToolTip("SSH only: the connection goes through this host. Several "
                              "hosts, nearest first, are separated by commas.");
    Spin_keepalive = new QSpinBox;
    // QSpinBox::setValue clamps to this range, so a stored keep-alive above 3600 shows and saves
    // as 3600.
    Spin_keepalive->setRange(0, MaxKeepAliveSeconds);
    Spin_keepalive->setSuffix(" s");
    Spin_keepalive->setSpecialValueText("Off");
    Spin_keepalive->setToolTip("Traffic sent while idle, so that a lost link is noticed.");
    form->addRow("Jump host:", Edit_jumphost);
    form->addRow("Keep-alive:", Spin_keepalive);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(connection);
    return page;
}

QWidget* TFormConnectionProps::BuildEmulationPage() {
    auto* page = new QWidget;
    auto* terminal = new QGroupBox("Terminal properties");
    auto* terminalForm = new QFormLayout(terminal);
    cb_terminaltype = new QComboBox;
    // The entries' order is the stored TerminalType value.
    cb_terminaltype->addItem("VT100");
    cb_terminaltype->addItem("xterm-256color");
    terminalForm->addRow("Terminal type:", cb_terminaltype);
    cb_encoding = new QComboBox;
    cb_encoding->setObjectName("cb_encoding");
    // The first entries are exactly AvailableEncodings in order, and SelectEncoding relies on that
    // count to find entries it appended.
    for (const std::string& name : AvailableEncodings())
        cb_encoding->addItem(QString::fromStdString(name));
    terminalForm->addRow("Encoding:", cb_encoding);
    Edit_environment = new QLineEdit;
    Edit_environment->setPlaceholderText("NAME=value ...");
    Edit_environment->setToolTip(
        "SSH only: variables the server is asked to set for the shell (it may refuse some). "
        "Without LANG here, this machine's LANG and LC_* go along, but not for a host of "
        "another encoding than UTF-8.");
    terminalForm->addRow("Environment:", Edit_environment);

    auto* GroupBox2 = new QGroupBox("Server prompt");
    auto* promptLayout = new QVBoxLayout(GroupBox2);
    rb_regex = new QRadioButton("Dynamic prompt (use regular expression detection)");
    rb_regex->setChecked(true);
    rb_static = new QRadioButton("Static prompt");
    // clicked comes only from the user, so setChecked in FillDialog leaves the stored prompt in
    // place. A click replaces whatever prompt was typed with an example.
    connect(rb_regex, &QRadioButton::clicked, this, &TFormConnectionProps::rb_regexClick);
    connect(rb_static, &QRadioButton::clicked, this, &TFormConnectionProps::rb_staticClick);
    Edit_Prompt = new QLineEdit;
    auto* promptForm = new QFormLayout;
    promptForm->addRow("Prompt string:", Edit_Prompt);
    promptLayout->addWidget(rb_regex);
    promptLayout->addWidget(rb_static);
    promptLayout->addLayout(promptForm);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(terminal);
    layout->addWidget(GroupBox2);
    layout->addStretch();
    return page;
}

QWidget* TFormConnectionProps::BuildTunnelsPage() {
    auto* page = new QWidget;
    List_tunnels = new QListWidget;
    List_tunnels->setObjectName("List_tunnels");
    cb_tunnelkind = new QComboBox;
    // The entries' order is TForwardRule's kinds below.
    cb_tunnelkind->addItem("Local (-L)");
    cb_tunnelkind->addItem("Remote (-R)");
    cb_tunnelkind->addItem("Dynamic SOCKS (-D)");
    Edit_tunnellisten = new QLineEdit;
    Edit_tunnellisten->setPlaceholderText("[address:]port");
    Edit_tunnellisten->setToolTip("Without an address the port listens on loopback only: "
                                  "this machine's, or for Remote the server's.");
    Edit_tunneltarget = new QLineEdit;
    Edit_tunneltarget->setPlaceholderText("host:port");
    Edit_tunneltarget->setToolTip("Reached from the server: a name is resolved there.");
    connect(cb_tunnelkind, &QComboBox::currentIndexChanged, this,
            [this](int kind) { Edit_tunneltarget->setEnabled(kind != 2); });
    Btn_addtunnel = new QPushButton("Add");
    Btn_removetunnel = new QPushButton("Remove");
    connect(Btn_addtunnel, &QPushButton::clicked, this, &TFormConnectionProps::AddTunnelClick);
    connect(Btn_removetunnel, &QPushButton::clicked, this,
            &TFormConnectionProps::RemoveTunnelClick);
    auto* form = new QFormLayout;
    form->addRow("Kind:", cb_tunnelkind);
    form->addRow("Listen on:", Edit_tunnellisten);
    form->addRow("Destination:", Edit_tunneltarget);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_addtunnel);
    buttons->addWidget(Btn_removetunnel);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel("SSH port forwards, opened with the connection:"));
    layout->addWidget(List_tunnels);
    layout->addLayout(form);
    layout->addLayout(buttons);
    Chk_forwardagent = new QCheckBox("Forward the agent");
    Chk_forwardagent->setObjectName("Chk_forwardagent");
    auto* agentWarning =
        new QLabel("While connected, the host's administrator can use your agent's keys "
                   "to log in elsewhere as you.");
    agentWarning->setWordWrap(true);
    layout->addWidget(Chk_forwardagent);
    layout->addWidget(agentWarning);
    Chk_forwardx11 = new QCheckBox("Forward X11 (untrusted)");
    Chk_forwardx11->setObjectName("Chk_forwardx11");
    Chk_forwardx11->setToolTip("Programs on the server open their windows on this machine's "
                               "display, without access to other programs' windows.");
    layout->addWidget(Chk_forwardx11);
    return page;
}

// The stored text stays the item's data, so that a line this version cannot read is
// saved back as it was.
void TFormConnectionProps::AddTunnelItem(const std::string& text) {
    std::vector<TForwardRule> specs;
    std::string error;
    // A text that fails to parse, or that yields zero or several rules, is shown raw with a marker
    // instead of a label.
    const bool valid = ParseForwardList(text, specs, error) && specs.size() == 1;
    auto* item = new QListWidgetItem(
        QString::fromStdString(valid ? ForwardLabel(specs[0]) : text + " (not understood)"));
    // CreateFromDialog joins these stored texts, not the shown labels.
    item->setData(Qt::UserRole, QString::fromStdString(text));
    List_tunnels->addItem(item);
}

void TFormConnectionProps::AddTunnelClick() {
    static constexpr TForwardRule::TKind Kinds[] = {TForwardRule::Local, TForwardRule::Remote,
                                                    TForwardRule::Dynamic};
    const int index = cb_tunnelkind->currentIndex();
    // The index is -1 when no kind is selected, and Kinds has only three entries.
    if (index < 0 || index > 2) return;
    std::string text = Edit_tunnellisten->text().trimmed().toStdString();
    // Local and Remote join listen and destination: listen "8080" and destination "db:5432" give
    // "8080:db:5432". Dynamic sends the listen text alone.
    if (Kinds[index] != TForwardRule::Dynamic)
        text += ":" + Edit_tunneltarget->text().trimmed().toStdString();
    TForwardRule spec;
    std::string error;
    // On a parse error the typed fields stay, so the user can correct them.
    if (!ParseForward(Kinds[index], text, spec, error)) {
        TPrompts::Beep();
        TPrompts::Error(this, MessageTitle, QString::fromStdString("Tunnel: " + error));
        return;
    }
    // The limit is checked only after a successful parse, and it beeps without a message or
    // clearing the fields.
    if (List_tunnels->count() >= int(MaxForwards)) return TPrompts::Beep();
    // The list gets the text ForwardText writes for the parsed rule, not the fields as typed.
    AddTunnelItem(ForwardText(spec));
    Edit_tunnellisten->clear();
    Edit_tunneltarget->clear();
}

void TFormConnectionProps::RemoveTunnelClick() {
    // currentItem is null when nothing is chosen, and deleting null does nothing; deleting an item
    // removes it from the list.
    delete List_tunnels->currentItem();
}

int TFormConnectionProps::Execute() {
    // cbAuthTypeChange runs first and ProtocolFieldsChange last, so a local shell ends with the
    // password and key widgets disabled even where the auth type would enable them.
    cbAuthTypeChange();
    ProtocolFieldsChange();
    return TPrompts::Exec(*this);
}

void TFormConnectionProps::ResetFields() {
    // Back to the "Main" tab.
    Pages->setCurrentIndex(0);
    Edit_connname->clear();
    Edit_url->clear();
    Edit_port->setText(SSHPort);
    // With VT100, every program that reads the terminal description runs without colour.
    cb_terminaltype->setCurrentIndex(1);
    // Also drops any encoding entry a previous FillDialog appended.
    SelectEncoding({});
    Edit_environment->clear();
    // Entry 2 stores Protocol 3. The port set above is the SSH one to match.
    CB_protocol->setCurrentIndex(2); // "SSH2"
    cbAuthType->setCurrentIndex(AuthPassword);
    // Called after both combos are set, since it reads them to enable or disable the fields.
    ProtocolFieldsChange();
    Edit_login->clear();
    Edit_password->clear();
    // The key fields belong to the shared key dialog and are reset there.
    FormKey.editKM->clear();
    FormKey.chkKeyProtected->setChecked(false);
    Edit_jumphost->clear();
    List_tunnels->clear();
    Edit_tunnellisten->clear();
    Edit_tunneltarget->clear();
    Chk_forwardagent->setChecked(false);
    Chk_forwardx11->setChecked(false);
    Spin_keepalive->setValue(DefaultKeepAliveSeconds);
    rb_regex->setChecked(true);
    Edit_Prompt->setText(DynamicPromptExample);
}

void TFormConnectionProps::FillDialog(const TSSHConnection& c) {
    Edit_connname->setText(QString::fromStdString(c.Name));
    Edit_url->setText(QString::fromStdString(c.URL));
    Edit_port->setText(QString::number(c.Port));
    // Out-of-range values (a protocol of 0 among them) select no entry.
    auto select = [](QComboBox* box, int entry) {
        // An out-of-range value leaves the combo blank, with currentIndex -1. Saving then stores
        // -1 plus one, so a Protocol of 0 comes back as 0, while TerminalType and AuthType come
        // back as -1.
        box->setCurrentIndex(entry >= 0 && entry < box->count() ? entry : -1);
    };
    select(CB_protocol, c.Protocol - 1);
    select(cb_terminaltype, c.TerminalType);
    select(cbAuthType, c.AuthType);
    SelectEncoding(c.Encoding);
    Edit_environment->setText(QString::fromStdString(c.Environment));
    Edit_login->setText(QString::fromStdString(c.Login));
    Edit_password->setText(QString::fromStdString(c.Password));
    FormKey.editKM->setText(QString::fromStdString(c.PrivateKeyFile));
    FormKey.chkKeyProtected->setChecked(c.IsKeyProtected());
    Edit_jumphost->setText(QString::fromStdString(c.JumpHost));
    List_tunnels->clear();
    // Splits Tunnels on ';' and skips empty pieces: "L:a;;R:b" gives two items. start moves past
    // each separator and ends past the string.
    for (size_t start = 0; start < c.Tunnels.size();) {
        size_t end = c.Tunnels.find(';', start);
        if (end == std::string::npos) end = c.Tunnels.size();
        if (end > start) AddTunnelItem(c.Tunnels.substr(start, end - start));
        start = end + 1;
    }
    Chk_forwardagent->setChecked(c.ForwardAgent != 0);
    Chk_forwardx11->setChecked(c.ForwardX11 != 0);
    // A value outside 0..3600 is clamped by the spin box.
    Spin_keepalive->setValue(c.KeepAliveSeconds);
    HighlightPage->SetRules(ParseHighlightRules(c.HighlightRules));
    // Updates enabled states for the loaded protocol without touching the loaded port text.
    ProtocolFieldsChange();
    // A PromptKind other than 0 or 1 leaves the radio buttons as they were before this fill.
    if (c.PromptKind == 0) rb_static->setChecked(true);
    if (c.PromptKind == 1) rb_regex->setChecked(true);
    // setChecked emits no clicked signal, so this stored text is not replaced by an example.
    Edit_Prompt->setText(QString::fromStdString(c.StaticPrompt));
}

// Entry 0 is UTF-8. A stored name this machine does not offer gets an entry of its own, so
// that saving the dialog keeps it.
void TFormConnectionProps::SelectEncoding(const std::string& name) {
    // Removes, from the end so the indices stay valid, every entry past the AvailableEncodings
    // count, that is, entries appended by earlier calls.
    for (int i = cb_encoding->count() - 1; i >= int(AvailableEncodings().size()); --i)
        cb_encoding->removeItem(i);
    if (IsUtf8Encoding(name)) return cb_encoding->setCurrentIndex(0);
    const QString text = QString::fromStdString(name);
    // MatchFixedString without MatchCaseSensitive compares case-insensitively, so "utf-16" finds
    // "UTF-16".
    int index = cb_encoding->findText(text, Qt::MatchFixedString);
    if (index < 0) {
        // The appended entry lasts until the next SelectEncoding call removes it.
        cb_encoding->addItem(text);
        index = cb_encoding->count() - 1;
    }
    cb_encoding->setCurrentIndex(index);
}

std::shared_ptr<TSSHConnection> TFormConnectionProps::CreateFromDialog() const {
    bool isNumber = false;
    // An empty field or text such as "22a" leaves isNumber false.
    int port = Edit_port->text().toInt(&isNumber, 10);
    const bool local = CB_protocol->currentIndex() == ProtocolLocalShellEntry;
    // For any remote protocol a non-number port yields nullptr, and the caller gets no record.
    if (!isNumber && !local) return nullptr;
    if (!isNumber) port = 0; // a local shell has no port: whatever the disabled field holds
    auto c = std::make_shared<TSSHConnection>();
    // Always set, whatever the authentication type.
    c->SavePassword = true;
    c->Name = Edit_connname->text().toStdString();
    c->URL = Edit_url->text().toStdString();
    c->Port = port;
    // A blank combo, index -1, stores 0.
    c->Protocol = CB_protocol->currentIndex() + 1;
    c->TerminalType = cb_terminaltype->currentIndex();
    // Entry 0 stores an empty name. Any other entry stores the shown name, including one
    // SelectEncoding appended.
    c->Encoding = cb_encoding->currentIndex() == 0 ? std::string() // UTF-8, the default
                                                   : cb_encoding->currentText().toStdString();
    c->Environment = Edit_environment->text().trimmed().toStdString();
    c->AuthType = cbAuthType->currentIndex();
    c->Login = Edit_login->text().toStdString();
    c->Password = Edit_password->text().toStdString(); // also when the edit is disabled
    c->PrivateKeyFile = FormKey.editKM->text().toStdString();
    // Stored as the words "yes" or "no", not as a flag.
    c->PrivateKeyProtected = FormKey.chkKeyProtected->isChecked() ? "yes" : "no";
    c->StaticPrompt = Edit_Prompt->text().toStdString();
    c->PromptKind = rb_regex->isChecked() ? 1 : 0; // 0 also when neither is on
    c->JumpHost = Edit_jumphost->text().trimmed().toStdString();
    c->KeepAliveSeconds = Spin_keepalive->value();
    // Rebuilds the ';'-separated form that FillDialog splits, from the texts kept in each item's
    // UserRole data.
    for (int i = 0; i < List_tunnels->count(); ++i)
        c->Tunnels +=
            (i ? ";" : "") + List_tunnels->item(i)->data(Qt::UserRole).toString().toStdString();
    c->ForwardAgent = Chk_forwardagent->isChecked() ? 1 : 0;
    c->ForwardX11 = Chk_forwardx11->isChecked() ? 1 : 0;
    c->HighlightRules = FormatHighlightRules(HighlightPage->Rules());
    c->KeyPassword.clear();
    return c;
}

bool TFormConnectionProps::NameGiven() {
    // Only emptiness is checked: a name made of spaces passes.
    if (!Edit_connname->text().isEmpty()) return true;
    TPrompts::Beep();
    TPrompts::Error(this, MessageTitle, "Please, choose connection name!");
    return false;
}

void TFormConnectionProps::Button2Click() {
    if (NameGiven()) accept();
}

void TFormConnectionProps::cbAuthTypeChange() {
    const int kind = cbAuthType->currentIndex();
    // A blank combo, -1, leaves the enabled states as they were.
    if (kind != AuthPassword && kind != AuthPublicKey && kind != AuthAgent) return;
    // With the agent, a chosen key file goes first and a password last; both optional.
    const bool password = kind != AuthPublicKey;
    keyManagement->setEnabled(kind != AuthPassword);
    Edit_password->setEnabled(password);
    Label14->setEnabled(password);
}

void TFormConnectionProps::CB_protocolChange() {
    const int entry = CB_protocol->currentIndex();
    // Each user choice of a remote protocol resets the port, even when the same entry is chosen
    // again. Local shell keeps the port text.
    if (entry >= 0 && entry != ProtocolLocalShellEntry)
        Edit_port->setText(entry == ProtocolTelnet ? TelnetPort : SSHPort);
    ProtocolFieldsChange();
}

// A local shell has no host, port or login: those fields are off while it is chosen.
void TFormConnectionProps::ProtocolFieldsChange() {
    // Counts as remote also when no protocol is selected.
    const bool remote = CB_protocol->currentIndex() != ProtocolLocalShellEntry;
    for (QWidget* field :
         {static_cast<QWidget*>(Edit_url), static_cast<QWidget*>(Edit_port),
          static_cast<QWidget*>(cbAuthType), static_cast<QWidget*>(Edit_login),
          static_cast<QWidget*>(Edit_jumphost), static_cast<QWidget*>(Spin_keepalive)})
        field->setEnabled(remote);
    if (remote) {
        // For remote protocols the password and key widgets follow the authentication type.
        cbAuthTypeChange();
        return;
    }
    Edit_password->setEnabled(false);
    Label14->setEnabled(false);
    keyManagement->setEnabled(false);
}

void TFormConnectionProps::rb_regexClick() {
    Edit_Prompt->setText(DynamicPromptExample);
}

void TFormConnectionProps::rb_staticClick() {
    Edit_Prompt->setText(StaticPromptExample);
}

// The key dialog's result is not examined: what it leaves in its private key
// file and "password protected" box is taken when this dialog closes with "OK".
void TFormConnectionProps::keyManagementClick() {
    // The key dialog reads the connection name through ConnectionName, so it opens only once a
    // name is given.
    if (NameGiven()) FormKey.Open();
}

} // namespace korvane
