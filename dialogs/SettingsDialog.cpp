/*
 * Builds the tabbed settings dialog and moves values between its widgets and a TUserConfiguration.
 * Execute runs the whole flow: it reads a keyring proxy password when a keeper exists, fills the
 * widgets with LoadFromConfiguration, and shows the dialog. On Ok it copies the widgets back with
 * SaveToConfiguration, writes the file and calls the optional callbacks. Between load and save,
 * the font, colours and proxy type live in Pending fields, changed by the font prompt, the
 * swatches, the colour settings dialog and the proxy list. Pane keys and highlighting rules are
 * turned from their stored text into editors and back.
 */
#include "dialogs/SettingsDialog.h"

#include "config/AtomicFile.h"
#include "config/PaneKeys.h"
#include "dialogs/HighlightRulesPage.h"
#include "ui/ColorSwatch.h"
#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Only indexes 0 to 7 have a name; any other index, such as -1 or 8, gives an empty text instead
// of reading outside ColorNames.
QString ColorName(int index) {
    return index >= 0 && index < 8 ? QString(ColorNames[index]) : QString();
}

// A decimal number as the dialog's number fields take it.
bool ToNumber(const QString& text, std::int32_t& out) {
    // out is written only on success, so a failed parse leaves the setting's old value; toInt
    // rejects empty text, non-digits and numbers beyond int's range.
    bool ok = false;
    int value = text.toInt(&ok, 10);
    if (ok) out = value;
    return ok;
}

// The box is added to the layout, which places it under the layout's widget; the object name is
// set from the caller's name argument.
QCheckBox* AddCheck(QVBoxLayout* layout, const char* text, const char* name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

} // namespace

// ColorSettings is kept by reference and reused by SB_modifycolorsClick, so that dialog must
// outlive this one. HighlightPage is kept as a member because load and save call it directly.
TFormSettings::TFormSettings(TFormColorSettings& colorSettings, QWidget* parent)
    : QDialog(parent), ColorSettings(colorSettings) {
    setWindowTitle("Settings");
    Pages = new QTabWidget;
    Pages->addTab(BuildGeneralPage(), "General");
    Pages->addTab(BuildTerminalPage(), "Terminal");
    Pages->addTab(BuildProxyPage(), "Proxy");
    Pages->addTab(BuildKeysPage(), "Keys");
    HighlightPage = new THighlightRulesPage;
    Pages->addTab(HighlightPage, "Highlighting");

    Button2 = new QPushButton("Ok");
    // As the default button, Ok is what Enter in a field of the dialog triggers.
    Button2->setDefault(true);
    Button1 = new QPushButton("Cancel");
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addLayout(ButtonRow({Button2, Button1}));
    // Fixes the dialog at its layout's size hint, so it follows the pages' sizes and cannot be
    // resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TFormSettings::BuildGeneralPage() {
    auto* page = new QWidget;
    auto* appearance = new QGroupBox("Appearance properties");
    auto* appearanceLayout = new QVBoxLayout(appearance);
    CB_MUI = new QComboBox;
    // The chosen row index is stored as Interface_Kind, so the order of these entries is the
    // stored value.
    CB_MUI->addItems({"WinXP", "Office2003"});
    auto* mui = new QFormLayout;
    mui->addRow("User interface:", CB_MUI);
    appearanceLayout->addLayout(mui);
    auto* view = new QGroupBox("View: ");
    auto* viewLayout = new QVBoxLayout(view);
    CB_ShowToolBar = AddCheck(viewLayout, "Show Toolbar", "CB_ShowToolBar");
    CB_ShowSnipBar = AddCheck(viewLayout, "Show snippets bar", "CB_ShowSnipBar");
    CB_ShowDirTab = AddCheck(viewLayout, "Show File View", "CB_ShowDirTab");
    CB_ShowQuick = AddCheck(viewLayout, "Show QuickType bar", "CB_ShowQuick");
    CB_ShowStatus = AddCheck(viewLayout, "Show status bar", "CB_ShowStatus");
    appearanceLayout->addWidget(view);

    auto* connection = new QGroupBox("Connection");
    auto* connectionLayout = new QVBoxLayout(connection);
    // Left empty here; every LoadFromConfiguration refills it with "None" and the current
    // connection names.
    combo_autoconnect = new QComboBox;
    auto* autoconnect = new QFormLayout;
    autoconnect->addRow("Auto-connect on start-up to:", combo_autoconnect);
    connectionLayout->addLayout(autoconnect);
    cb_autoreconnect =
        AddCheck(connectionLayout, "Auto-reconnect on disconnection", "cb_autoreconnect");
    chkMainFormCloseWarning = AddCheck(connectionLayout, "Display confirmation on program close ",
                                       "chkMainFormCloseWarning");
    chkDisconnectWarning =
        AddCheck(connectionLayout, "Display confirmation on disconnect", "chkDisconnectWarning");
    cb_keyring =
        AddCheck(connectionLayout, "Keep saved passwords in the desktop keyring", "cb_keyring");
    cb_keyring->setToolTip("When a keyring runs (Secret Service), saved passwords are kept "
                           "there instead of in conn.ini and settings.ini.");
    combo_restore_tabs = new QComboBox;
    combo_restore_tabs->setObjectName("combo_restore_tabs");
    combo_restore_tabs->addItems({"never", "ask", "always"}); // the setting's values in order
    auto* restore = new QFormLayout;
    restore->addRow("Restore tabs on start:", combo_restore_tabs);
    connectionLayout->addLayout(restore);
    cb_restore_connect_all =
        AddCheck(connectionLayout, "Connect all restored tabs at once", "cb_restore_connect_all");
    cb_restore_connect_all->setToolTip(
        "Otherwise each restored tab connects when it is first shown.");
    cb_restore_scrollback = AddCheck(connectionLayout, "Restore the screen and scrollback too",
                                     "cb_restore_scrollback");
    cb_restore_scrollback->setToolTip("Kept at exit in the config folder, packed, at most 16 MB "
                                      "a tab.");

    auto* snippets = new QGroupBox("Snippets");
    auto* snippetsLayout = new QVBoxLayout(snippets);
    cbAutoSnippets = AddCheck(snippetsLayout, "Execute snippets automatically", "cbAutoSnippets");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(appearance);
    layout->addWidget(connection);
    layout->addWidget(snippets);
    return page;
}

QWidget* TFormSettings::BuildTerminalPage() {
    auto* page = new QWidget;
    auto* window = new QGroupBox("Terminal-window properties");
    auto* grid = new QGridLayout(window);
    Edit_terminal_x = new QLineEdit;
    cb_autosize = new QCheckBox("Auto-detect");
    grid->addWidget(new QLabel("Terminal size"), 0, 0);
    grid->addWidget(new QLabel("Columns:"), 0, 1);
    grid->addWidget(Edit_terminal_x, 0, 2);
    grid->addWidget(cb_autosize, 0, 3, 1, 4);
    Edit_scrollbacksize = new QLineEdit;
    grid->addWidget(new QLabel("Scrollback size:"), 1, 0);
    grid->addWidget(Edit_scrollbacksize, 1, 2);
    Edit_font = new QLineEdit;
    // Read-only, because the font changes only through "Change...", which updates PendingFontName
    // and PendingFontSize and redraws this text.
    Edit_font->setReadOnly(true);
    SB_changefont = new QPushButton("Change...");
    connect(SB_changefont, &QPushButton::clicked, this, &TFormSettings::SB_changefontClick);
    grid->addWidget(new QLabel("Font:"), 2, 0);
    grid->addWidget(Edit_font, 2, 1, 1, 2);
    grid->addWidget(SB_changefont, 2, 3);

    Edit_background = new QLineEdit;
    Edit_background->setReadOnly(true);
    Edit_foreground = new QLineEdit;
    Edit_foreground->setReadOnly(true);
    grid->addWidget(new QLabel("Background color:"), 3, 0);
    grid->addWidget(Edit_background, 3, 1, 1, 2);
    grid->addWidget(new QLabel("Foreground color:"), 4, 0);
    grid->addWidget(Edit_foreground, 4, 1, 1, 2);
    // Sixteen swatches: the first eight (sh_c0..sh_c7) pick the background and the second eight
    // (sh_f0..sh_f7) pick the foreground. Each is built with i % 8, and the handlers read the
    // clicked swatch's Tag(). For example, i = 11 gives i % 8 = 3 and the name sh_f3.
    for (int i = 0; i < 16; ++i) {
        auto* swatch = new TColorSwatch(i % 8, page);
        swatch->setObjectName(QString(i < 8 ? "sh_c%1" : "sh_f%1").arg(i % 8));
        Swatches[i] = swatch;
        if (i < 8)
            connect(swatch, &TColorSwatch::MouseUp, this, &TFormSettings::sh_c7MouseUp);
        else
            connect(swatch, &TColorSwatch::MouseUp, this, &TFormSettings::sh_f0MouseUp);
    }
    for (int row = 0; row < 2; ++row) {
        auto* rowLayout = new QHBoxLayout;
        rowLayout->setSpacing(2);
        for (int i = 0; i < 8; ++i)
            rowLayout->addWidget(Swatches[row * 8 + i]);
        // The first row sits beside the background field in grid row 3, and the second beside the
        // foreground field in row 4.
        grid->addLayout(rowLayout, 3 + row, 3);
    }
    SB_modifycolors = new QPushButton("Modify colors");
    connect(SB_modifycolors, &QPushButton::clicked, this, &TFormSettings::SB_modifycolorsClick);
    grid->addWidget(SB_modifycolors, 5, 3);

    auto* input = new QGroupBox("Input properties");
    auto* inputLayout = new QVBoxLayout(input);
    cb_copy_select = AddCheck(inputLayout, "Copy on select", "cb_copy_select");
    cb_paste_middle = AddCheck(inputLayout, "Paste on middle-button", "cb_paste_middle");
    cb_host_title =
        AddCheck(inputLayout, "Show the host's title in the window title", "cb_host_title");
    cb_clipboard_write =
        AddCheck(inputLayout, "Let the host write to the clipboard", "cb_clipboard_write");
    cb_column_switch =
        AddCheck(inputLayout, "Let the host switch between 80 and 132 columns", "cb_column_switch");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(window);
    layout->addWidget(input);
    return page;
}

QWidget* TFormSettings::BuildProxyPage() {
    auto* page = new QWidget;
    auto* proxy = new QGroupBox("Proxy properties");
    auto* proxyLayout = new QFormLayout(proxy);
    cb_proxytype = new QComboBox;
    // The items follow ProxyTypeEntries' order, so an item index maps back to its entry's Value,
    // which need not equal the index.
    for (const auto& entry : ProxyTypeEntries)
        cb_proxytype->addItem(entry.Text);
    // activated fires on the user's choice but not on setCurrentIndex during load, which is why
    // the load sets PendingProxyType itself.
    connect(cb_proxytype, &QComboBox::activated, this, &TFormSettings::cb_proxytypeChange);
    edit_prx_host = new QLineEdit;
    edit_prx_port = new QLineEdit;
    proxyLayout->addRow("Proxy type:", cb_proxytype);
    proxyLayout->addRow("Proxy hostname:", edit_prx_host);
    proxyLayout->addRow("Port:", edit_prx_port);

    auto* authorization = new QGroupBox("Proxy authorization");
    auto* authorizationLayout = new QFormLayout(authorization);
    edit_prx_login = new QLineEdit;
    edit_prx_password = new QLineEdit;
    edit_prx_password->setEchoMode(QLineEdit::Password);
    authorizationLayout->addRow("Proxy login:", edit_prx_login);
    authorizationLayout->addRow("Proxy password:", edit_prx_password);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(proxy);
    layout->addWidget(authorization);
    layout->addStretch();
    return page;
}

QWidget* TFormSettings::BuildKeysPage() {
    auto* page = new QWidget;
    auto* keys = new QGroupBox("Pane keys (never sent to the host)");
    auto* form = new QFormLayout(keys);
    // One key editor per pane command, in PaneCommandKeys order; load and save pair
    // PaneKeyEdits[i] with PaneCommandKeys[i] by that shared index.
    for (const TPaneCommandKey& command : PaneCommandKeys) {
        auto* edit = new QKeySequenceEdit;
        edit->setObjectName(command.Name);
        edit->setClearButtonEnabled(true);
        form->addRow(QString(command.Label) + ":", edit);
        PaneKeyEdits.push_back(edit);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(keys);
    layout->addStretch();
    return page;
}

void TFormSettings::ShowFont() {
    // For example, family "Monospace" at size 10 shows as "Monospace, 10pt".
    Edit_font->setText(PendingFontName + ", " + QString::number(PendingFontSize) + "pt");
}

void TFormSettings::ShowSwatchColors() {
    // Both rows offer the eight normal colours as choices.
    for (int i = 0; i < 8; ++i) {
        Swatches[i]->SetColor(PendingColors[i]);
        // Only PendingColors[0..7] are shown; the faded and bright entries (8 to 23) change only
        // through the colour settings dialog.
        Swatches[8 + i]->SetColor(PendingColors[i]);
    }
}

void TFormSettings::LoadFromConfiguration(const TUserConfiguration& s) {
    // An empty stored text leaves its editor empty, since the fallback to the default applies only
    // to text that is present but unreadable.
    for (std::size_t i = 0; i < PaneKeyEdits.size(); ++i) {
        const TPaneCommandKey& command = PaneCommandKeys[i];
        const QString text = QString::fromStdString(PaneKeyOf(s.PaneKeys, command.Name));
        QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        // Keys the file names wrongly show as the default, which is what applies.
        if (!text.isEmpty() && (keys.isEmpty() || keys[0].key() == Qt::Key_unknown))
            keys = QKeySequence::fromString(command.Default, QKeySequence::PortableText);
        PaneKeyEdits[i]->setKeySequence(keys);
    }
    CB_MUI->setCurrentIndex(s.Interface_Kind);
    CB_ShowToolBar->setChecked(s.Show_toolbar);
    CB_ShowSnipBar->setChecked(s.Show_SnippetsBar);
    CB_ShowDirTab->setChecked(s.Show_DirTab);
    CB_ShowQuick->setChecked(s.Show_QuickBar);
    CB_ShowStatus->setChecked(s.Show_StatusBar);
    cb_copy_select->setChecked(s.CopyOnSelect);
    cb_paste_middle->setChecked(s.PasteMiddle);
    cb_host_title->setChecked(s.ShowHostTitle);
    cb_clipboard_write->setChecked(s.AllowClipboardWrite);
    cb_column_switch->setChecked(s.AllowColumnSwitch);

    Edit_scrollbacksize->setText(QString::number(s.ScrollbackBuffer_size));
    cb_autosize->setChecked(s.Terminal_auto_detect);
    Edit_terminal_x->setText(QString::number(s.Terminal_size_X));

    // Font and colours go into Pending fields, which the save copies back even if the user never
    // touches them.
    PendingFontName = QString::fromStdString(s.FontName);
    PendingFontSize = s.FontSize;
    PendingFontCharset = s.FontCharset;
    ShowFont();

    PendingBackground = s.BackgroundColor;
    Edit_background->setText(ColorName(PendingBackground));
    PendingForeground = s.ForegroundColor;
    Edit_foreground->setText(ColorName(PendingForeground));

    // PendingColors packs 24 entries: 0-7 normal, 8-15 faded, 16-23 bright. SaveToConfiguration
    // unpacks them with the same offsets.
    for (int i = 0; i < 8; ++i) {
        PendingColors[i] = s.Colors[i];
        PendingColors[8 + i] = s.Colors_fade[i];
        PendingColors[16 + i] = s.Colors_bright[i];
    }
    ShowSwatchColors();

    // A value without an entry (4, or beyond 6) leaves the list as it was.
    for (int i = 0; i < int(ProxyTypeEntries.size()); ++i)
        if (ProxyTypeEntries[i].Value == s.Proxy_type) cb_proxytype->setCurrentIndex(i);
    // Kept even when no list entry matched, so a stored type without an entry is written back
    // unchanged unless the user picks another.
    PendingProxyType = s.Proxy_type;

    edit_prx_host->setText(QString::fromStdString(s.ProxyHostname));
    // Port 0 shows as an empty field, and saving an empty field writes 0 back, so the two forms
    // round-trip.
    edit_prx_port->setText(s.ProxyPort == 0 ? QString() : QString::number(s.ProxyPort));
    edit_prx_login->setText(QString::fromStdString(s.ProxyLogin));
    edit_prx_password->setText(QString::fromStdString(s.ProxyPassword));

    // "None" takes index 0, which shifts every connection down one place in the list.
    combo_autoconnect->clear();
    combo_autoconnect->addItem("None");
    if (ConnectionNames)
        for (const auto& name : ConnectionNames())
            combo_autoconnect->addItem(QString::fromStdString(name));
    // AutoConnect_To is a connection index, with -1 for none. For example, -1 gives entry 0,
    // "None", and 2 gives entry 3, the third connection. An entry past the list's end selects
    // nothing.
    const int entry = s.AutoConnect_To + 1;
    combo_autoconnect->setCurrentIndex(entry >= 0 && entry < combo_autoconnect->count() ? entry
                                                                                        : -1);

    cb_autoreconnect->setChecked(s.Is_AutoReConnect);
    chkMainFormCloseWarning->setChecked(s.MainFormCloseWarning);
    chkDisconnectWarning->setChecked(s.DisconnectWarning);
    cbAutoSnippets->setChecked(s.AutoSnippets);
    cb_keyring->setChecked(s.UseKeyring);
    combo_restore_tabs->setCurrentIndex(s.RestoreTabs);
    cb_restore_connect_all->setChecked(s.RestoreConnectAll);
    cb_restore_scrollback->setChecked(s.RestoreScrollback);
    HighlightPage->SetRules(ParseHighlightRules(s.HighlightRules));
}

// A field that is not a number stops the copying there: what came before it
// is stored, what comes after keeps its old value.
void TFormSettings::SaveToConfiguration(TUserConfiguration& s) const {
    // Starts from an empty string, so the stored PaneKeys hold only what this loop adds for the
    // listed commands.
    std::string paneKeys;
    for (std::size_t i = 0; i < PaneKeyEdits.size(); ++i) {
        // One key combination: the first of what was pressed.
        const QKeySequence typed = PaneKeyEdits[i]->keySequence();
        // Only the first combination is kept. Pressing Ctrl+A then Ctrl+B stores Ctrl+A, and an
        // empty editor gives an empty sequence.
        const QKeySequence one = typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
        const char* usual = PaneCommandKeys[i].Default;
        // The usual key in Qt's own order of modifiers is still the usual key.
        const std::string text = one == QKeySequence::fromString(usual, QKeySequence::PortableText)
                                     ? usual
                                     : one.toString(QKeySequence::PortableText).toStdString();
        paneKeys = WithPaneKey(paneKeys, PaneCommandKeys[i].Name, text);
    }
    s.PaneKeys = paneKeys;
    s.HighlightRules = FormatHighlightRules(HighlightPage->Rules());
    s.Interface_Kind = CB_MUI->currentIndex();
    s.Show_toolbar = CB_ShowToolBar->isChecked();
    s.Show_SnippetsBar = CB_ShowSnipBar->isChecked();
    s.Show_DirTab = CB_ShowDirTab->isChecked();
    s.Show_QuickBar = CB_ShowQuick->isChecked();
    s.Show_StatusBar = CB_ShowStatus->isChecked();
    s.CopyOnSelect = cb_copy_select->isChecked();
    s.PasteMiddle = cb_paste_middle->isChecked();
    s.ShowHostTitle = cb_host_title->isChecked();
    s.AllowClipboardWrite = cb_clipboard_write->isChecked();
    s.AllowColumnSwitch = cb_column_switch->isChecked();
    // A non-numeric scrollback size ends the save here: the view and input options above are
    // stored, while the terminal size, font, colours, proxy, auto-connect and remaining options
    // keep their old values.
    if (!ToNumber(Edit_scrollbacksize->text(), s.ScrollbackBuffer_size)) return;
    s.Terminal_auto_detect = cb_autosize->isChecked();
    if (!ToNumber(Edit_terminal_x->text(), s.Terminal_size_X)) return;
    // Truncated to MaxFontNameLength bytes of the name's UTF-8 form.
    s.FontName = PendingFontName.toStdString().substr(0, MaxFontNameLength);
    s.FontSize = PendingFontSize;
    // The cast keeps the low eight bits of the charset; for example, 300 would be stored as 44.
    s.FontCharset = static_cast<std::uint8_t>(PendingFontCharset);
    s.BackgroundColor = PendingBackground;
    s.ForegroundColor = PendingForeground;
    for (int i = 0; i < 8; ++i) {
        s.Colors[i] = PendingColors[i];
        s.Colors_fade[i] = PendingColors[8 + i];
        s.Colors_bright[i] = PendingColors[16 + i];
    }
    s.Proxy_type = PendingProxyType;
    s.ProxyHostname = edit_prx_host->text().toStdString();
    // An empty port is stored as 0, while non-numeric text ends the save before the proxy login,
    // password, auto-connect and later options.
    if (edit_prx_port->text().isEmpty())
        s.ProxyPort = 0;
    else if (!ToNumber(edit_prx_port->text(), s.ProxyPort))
        return;
    s.ProxyLogin = edit_prx_login->text().toStdString();
    s.ProxyPassword = edit_prx_password->text().toStdString();
    // No entry chosen gives -2, which means no auto-connect.
    s.AutoConnect_To = combo_autoconnect->currentIndex() - 1;
    s.Is_AutoReConnect = cb_autoreconnect->isChecked();
    s.MainFormCloseWarning = chkMainFormCloseWarning->isChecked();
    s.DisconnectWarning = chkDisconnectWarning->isChecked();
    s.AutoSnippets = cbAutoSnippets->isChecked();
    s.UseKeyring = cb_keyring->isChecked();
    s.RestoreTabs = combo_restore_tabs->currentIndex();
    s.RestoreConnectAll = cb_restore_connect_all->isChecked();
    s.RestoreScrollback = cb_restore_scrollback->isChecked();
}

// Returns false only when the dialog is cancelled. Once Ok is pressed it returns true, even when
// writing the file fails, because settings already holds the new values.
bool TFormSettings::Execute(TUserConfiguration& settings, const std::string& settingsPath) {
    // A proxy password in the keyring is read now, so that the field shows it.
    IPasswordKeeper* keeper = settings.PasswordKeeper();
    if (keeper) keeper->LookUpProxy(settings);
    // Taken after the keyring lookup, so it is true for a keyring password as well as one that
    // came from the file.
    const bool passwordShown = !settings.ProxyPassword.empty();
    LoadFromConfiguration(settings);
    if (TPrompts::Exec(*this) != QDialog::Accepted) return false;
    SaveToConfiguration(settings);
    // Emptied by the user: gone from the keyring too (an unread one is kept).
    if (keeper && passwordShown && settings.ProxyPassword.empty()) keeper->ForgetProxy(settings);
    try {
        settings.SaveToFile(settingsPath);
    } catch (const TFileError& e) {
        TPrompts::Error(this, "Korvane", QString::fromStdString(e.what()));
        // After a write error the values stay in settings, but the apply and announce callbacks
        // below are skipped.
        return true;
    }
    // Each callback is optional and runs only when set, in this order: current panel, bars, then
    // the change announcement.
    if (ApplyCurrentPanel) ApplyCurrentPanel();
    if (ApplyBarSettings) ApplyBarSettings();
    if (AnnounceChange) AnnounceChange();
    return true;
}

void TFormSettings::SB_changefontClick() {
    QFont initial(PendingFontName, PendingFontSize);
    auto chosen = TPrompts::Font(this, initial, true);
    // An empty result leaves the pending font untouched.
    if (!chosen) return;
    PendingFontName = chosen->family();
    // pointSize() is -1 for a font sized in pixels, so only a positive size replaces the pending
    // one.
    if (chosen->pointSize() > 0) PendingFontSize = chosen->pointSize();
    ShowFont();
}

void TFormSettings::sh_c7MouseUp(TColorSwatch* swatch) {
    // The tag of the clicked first-row swatch, a colour index from 0 to 7, becomes the background,
    // and its name is shown.
    PendingBackground = swatch->Tag();
    Edit_background->setText(ColorName(PendingBackground));
}

void TFormSettings::sh_f0MouseUp(TColorSwatch* swatch) {
    // Same as the background handler, but for second-row swatches and the foreground.
    PendingForeground = swatch->Tag();
    Edit_foreground->setText(ColorName(PendingForeground));
}

void TFormSettings::cb_proxytypeChange() {
    // currentIndex is -1 when nothing is selected, and the range check then keeps the old
    // PendingProxyType.
    const int i = cb_proxytype->currentIndex();
    if (i >= 0 && i < int(ProxyTypeEntries.size())) PendingProxyType = ProxyTypeEntries[i].Value;
}

void TFormSettings::SB_modifycolorsClick() {
    // The shared colour dialog starts from all 24 pending colours, and they are copied back only
    // on Ok, so cancelling leaves them as they were.
    ColorSettings.SetColors(PendingColors);
    if (TPrompts::Exec(ColorSettings) != QDialog::Accepted) return;
    PendingColors = ColorSettings.Colors();
    ShowSwatchColors();
    // A preset brings its own background and foreground.
    if (const auto defaults = ColorSettings.PresetDefaults()) {
        // Without preset defaults, the current background and foreground choices stay as they are.
        PendingBackground = defaults->first;
        Edit_background->setText(ColorName(PendingBackground));
        PendingForeground = defaults->second;
        Edit_foreground->setText(ColorName(PendingForeground));
    }
}

} // namespace korvane
