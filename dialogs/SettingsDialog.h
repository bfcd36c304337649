// "Settings": shows and changes the user settings, then stores, writes, applies
// and announces them.
#pragma once

#include "config/UserConfiguration.h"
#include "dialogs/ColorSettingsDialog.h"

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QKeySequenceEdit;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korvane {

class TColorSwatch;
class THighlightRulesPage;

// Entries of "Proxy type:" in list order, with the Proxy_type each stands for.
struct TProxyTypeEntry {
    const char* Text;
    int Value;
};
inline constexpr std::array<TProxyTypeEntry, 6> ProxyTypeEntries = {{
    {"None", 0},
    {"HTTP", 3},
    {"SOCKS4", 1},
    {"SOCKS5", 2},
    {"SOCKS4a", 5},
    // The proxy environment variables of this system (http_proxy and friends).
    {"Take settings from system", 6},
}};

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSettings(TFormColorSettings& colorSettings, QWidget* parent = nullptr);

    // Filled in by the main window.
    std::function<std::vector<std::string>()> ConnectionNames; // saved connections, in order
    std::function<void()> ApplyCurrentPanel; // ApplySettings of the connected current panel
    std::function<void()> ApplyBarSettings;
    std::function<void()> AnnounceChange;

    void LoadFromConfiguration(const TUserConfiguration& settings);
    void SaveToConfiguration(TUserConfiguration& settings) const;

    // "Settings...": load, show modally, and after "Ok" store, write settingsPath,
    // apply and announce. Returns whether the user chose "Ok".
    bool Execute(TUserConfiguration& settings, const std::string& settingsPath);

    void SB_changefontClick();
    void sh_c7MouseUp(TColorSwatch* swatch); // background row
    void sh_f0MouseUp(TColorSwatch* swatch); // foreground row
    void cb_proxytypeChange();
    void SB_modifycolorsClick();

    QString PendingFontName;
    int PendingFontSize = 0;
    int PendingFontCharset = 0;
    int PendingBackground = 0;
    int PendingForeground = 0;
    int PendingProxyType = 0;
    TTerminalColors PendingColors{};
    std::array<TColorSwatch*, 16> Swatches{}; // sh_c0..sh_c7, then sh_f0..sh_f7

    QTabWidget* Pages = nullptr;
    // "General"
    QComboBox* CB_MUI = nullptr;
    QCheckBox* CB_ShowToolBar = nullptr;
    QCheckBox* CB_ShowSnipBar = nullptr;
    QCheckBox* CB_ShowDirTab = nullptr;
    QCheckBox* CB_ShowQuick = nullptr;
    QCheckBox* CB_ShowStatus = nullptr;
    QComboBox* combo_autoconnect = nullptr;
    QCheckBox* cb_autoreconnect = nullptr;
    QCheckBox* chkMainFormCloseWarning = nullptr;
    QCheckBox* chkDisconnectWarning = nullptr;
    QCheckBox* cb_keyring = nullptr;         // saved passwords in the desktop keyring
    QComboBox* combo_restore_tabs = nullptr; // never, ask, always
    QCheckBox* cb_restore_connect_all = nullptr;
    QCheckBox* cb_restore_scrollback = nullptr;
    QCheckBox* cbAutoSnippets = nullptr;
    // "Terminal"
    QLineEdit* Edit_terminal_x = nullptr;
    QCheckBox* cb_autosize = nullptr;
    QLineEdit* Edit_scrollbacksize = nullptr;
    QLineEdit* Edit_font = nullptr;
    QPushButton* SB_changefont = nullptr;
    QLineEdit* Edit_background = nullptr;
    QLineEdit* Edit_foreground = nullptr;
    QPushButton* SB_modifycolors = nullptr;
    QCheckBox* cb_copy_select = nullptr;
    QCheckBox* cb_paste_middle = nullptr;
    QCheckBox* cb_host_title = nullptr;
    QCheckBox* cb_clipboard_write = nullptr;
    QCheckBox* cb_column_switch = nullptr;
    // "Proxy"
    QComboBox* cb_proxytype = nullptr;
    QLineEdit* edit_prx_host = nullptr;
    QLineEdit* edit_prx_port = nullptr;
    QLineEdit* edit_prx_login = nullptr;
    QLineEdit* edit_prx_password = nullptr;

    // "Keys": one per pane command, in the order of PaneCommandKeys.
    std::vector<QKeySequenceEdit*> PaneKeyEdits;
    // "Highlighting": the rules of every tab.
    THighlightRulesPage* HighlightPage = nullptr;

    QPushButton* Button2 = nullptr; // "Ok"
    QPushButton* Button1 = nullptr; // "Cancel"

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildTerminalPage();
    QWidget* BuildProxyPage();
    QWidget* BuildKeysPage();
    void ShowFont();
    void ShowSwatchColors();

    TFormColorSettings& ColorSettings;
};

} // namespace korvane
