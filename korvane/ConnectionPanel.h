// The content of one tab: the terminal view and scroll bar of one terminal session,
// the questions its connection asks, and the 500 ms tick.
#pragma once

#include "config/SSHConnection.h"
#include "config/SSHConnectionList.h"
#include "engine/HostKeys.h"
#include "session/TerminalSession.h"
#include "terminal/InputEncoder.h"
#include "terminal/TextSearch.h"
#include "view/TerminalHost.h"

#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace korvane {

class TTerminalView;
class TUserConfiguration;
class TPC;

// What a panel needs from the main window.
class IPanelOwner {
public:
    virtual ~IPanelOwner() = default;
    virtual TUserConfiguration& Settings() = 0;
    virtual TPC* Current() const = 0;          // CurrentPanel
    virtual bool CurrentConnected() const = 0; // IsConnected
    virtual void AppendPendingKey(char ch) = 0;
    virtual void PanelConnected(TPC& panel) = 0;   // caption and title
    virtual void HostTitleChanged(TPC& panel) = 0; // OSC 0/2
    virtual void ShowStateText(const QString& text) = 0;
    // A passing message in the status bar (an action refused, and why).
    virtual void ShowStatusMessage(const QString& text) = 0;
    virtual bool FileViewVisible() const = 0;
    virtual QWidget* DialogParent() = 0;
    virtual std::string KnownHostsFile() const = 0;
    virtual void ShowTerminalPopup(const QPoint& globalPos) = 0;
    virtual void ReportError(const QString& text) = 0; // the general error report
    // Where a jump host named by a saved connection is found.
    virtual const TSSHConnectionList* SavedConnections() const { return nullptr; }
    // Panels that get a copy of what is sent to the current one (broadcast input).
    virtual std::vector<TPC*> BroadcastReceivers() const { return {}; }
};

// One tab: shows one terminal session and turns its notifications into windows and
// messages. Other windows ask it for intents; its session does the work.
class TPC : public QWidget, public ITerminalHost, private ISessionListener {
    Q_OBJECT
public:
    static constexpr int HoldTicksAfterCd = TTerminalSession::HoldTicksAfterCd;
    static constexpr int TickIntervalMs = 500;

    TPC(IPanelOwner& owner, QWidget* parent);
    ~TPC() override;

    void CreateTerminal();
    void ApplySettings();
    // The window changed size: a width the host chose gives way to the window's.
    void WindowResized();
    // This tab's font: steps of a point from the settings' size, 0 back to it; the
    // terminal's columns and rows follow.
    static constexpr int MinZoomedFontSize = 4, MaxZoomedFontSize = 72;
    void ZoomFont(int steps);
    int FontZoom() const { return Zoom; }
    // Copy on select and middle-button paste only: every panel takes them at once.
    void ApplyMouseSettings();
    void OpenConnection();
    bool AskLogin();
    std::string AskKeyPassword();
    void Tick();

    TTerminalSession& Session() { return *Sess; }
    const TTerminalSession& Session() const { return *Sess; }

    // A special key with the modifiers held, in the terminal's type and modes, typed
    // through TypeKeys.
    void SendKey(int vk, TKeyModifiers mods = {});
    // What SendKey sends; empty for a keypad key that types its text in the host's mode.
    std::string KeyBytes(int vk, TKeyModifiers mods) const;
    // Sends bytes unchanged (held-back keys, already encoded).
    void SendRaw(const std::string& text);
    // Broadcast input typed into another pane: sent at once, or, while this pane is locked,
    // held as its own keys would be and sent in order by ReleaseHeld.
    void SendOrHold(const std::string& bytes);
    // Sends the held input once the pane is free again; drops it when the connection ended.
    void ReleaseHeld();
    // A paste as the host's bytes, bracketed when the host asked for it.
    std::string PasteBytes(const QString& text, bool joinCrLf) const;
    // Sends text in the connection's encoding (QuickType, snippets).
    void SendText(const QString& text);
    // Text in the connection's encoding, as SendText sends it.
    std::string HostBytes(const QString& text) const;
    // Ends the connection; the disconnected notification follows.
    void Disconnect();
    // The user's Disconnect and Reconnect commands.
    void DisconnectByUser();
    void Reconnect();
    // Automatic reconnects are waiting or trying: Disconnect stops them.
    bool Retrying() const;
    // The connection's jump hosts as "[user@]host[:port],..." for the editor; "" when
    // there are none or they cannot be used.
    std::string JumpHostsText() const;

    // A hidden command or listing runs; typed keys are held back.
    bool IsBusy() const;
    // Typed keys are held back while above 0.
    int HoldTicks() const { return Sess->HoldTicks(); }
    // Busy or holding keys after a directory change: keys and commands wait.
    bool IsLocked() const override { return Sess->KeysHeld(); }
    // See TTerminalSession::RunHidden and RefreshListing.
    bool RunHidden(const std::string& command, std::function<void(const TCommandResult&)> done);
    bool RefreshListing(std::function<void(bool listed)> done);
    const std::vector<TParsedEntry>& Listing() const { return Sess->Listing(); }
    const std::string& CurrentDir() const { return Sess->CurrentDir(); }
    // A command that may change the directory was sent.
    void ExpectDirectoryChange() { Sess->ExpectDirectoryChange(); }
    // A command that changes the directory was sent: list at the next tick.
    void DirectoryChanged() { Sess->DirectoryChanged(); }

    // The window title the host set, as text; empty when it set none.
    QString HostTitle() const;

    // The terminal widget's commands.
    void FocusTerminal();
    bool TerminalHasFocus() const;
    bool ShowsTerminal(const QObject* widget) const;
    // Typed text as the connection sends it; alt: the Alt key was held.
    std::string TypedBytes(const QString& text, bool alt) const;
    // A key press or release as the host's keyboard flags ask; without flags the same as
    // KeyBytes or TypedBytes, and nothing for a release.
    std::string KeyEventBytes(const TKeyEvent& event) const;
    bool ReportsKeyReleases() const;
    void CopySelection();
    void SelectAll();
    bool SearchText(const QString& text, bool down, bool matchCase = true);
    bool SearchText(const TSearchQuery& query, bool down);
    // The view whose matches the find dialog highlights and counts.
    TTerminalView* SearchedView() const { return View; }
    bool PrintRows(bool all, QPrinter& printer, const QString& title, const QFont& font);
    // The scrollback and the screen as plain text, a line per row.
    QString ScrollbackText() const;
    // Back to the newest lines after sending.
    void ScrollToBottom();

    // ITerminalHost
    // Every key the user types, text or special: refused while not connected, held back
    // while locked, else sent in one call with the line Enter ends at the prompt, and the
    // view back at the newest lines.
    void TypeKeys(const std::string& bytes) override;
    bool IsConnected() const override;
    // Also to the panes receiving broadcast input, when this is the current one.
    void SendPaste(const QString& text, bool joinCrLf) override;
    void SendReport(const std::string& bytes) override;

    QTimer Timer;
    int Index = -1;
    std::shared_ptr<TSSHConnection> Connection;
    int State = 0;
    QString StateText;
    TUserConfiguration& Configuration;

signals:
    // The tick found a refresh of the File View due.
    void ListingDue(TPC* panel);
    // The shell reported another directory (OSC 7): CurrentDir() is it.
    void ShellDirectoryChanged(TPC* panel);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    // ISessionListener
    void ScreenChanged() override;
    void Connected() override;
    void Disconnected(const TDisconnectFacts& facts, const TDisconnectOutcome& outcome) override;
    void StateChanged(int state, const std::string& text) override;
    THostKeyAnswer HostKey(const THostKeyQuestion& question) override;
    std::optional<TSecretAnswers> Secret(const TSecretQuestion& question) override;
    bool ListingShown() const override;
    bool AutoReconnect() const override;
    void DirectoryReported() override { emit ShellDirectoryChanged(this); }
    void ClipboardWrite(std::string_view text) override;
    void TitleChanged() override;
    void HostColumnsChanged(int columns) override;

    // Cuts again the scrollback lines a width change left waiting, one step per event.
    void ReflowStep();
    bool Reflowing = false;

    IPanelOwner& Owner;
    TTerminalView* View = nullptr;
    QScrollBar* ScrollBar = nullptr;
    std::unique_ptr<TTerminalSession> Sess;
    int Zoom = 0; // points added to the settings' font size
    int FontSize() const;
    void ApplySize();
    std::string Held; // broadcast input waiting while locked
    // Text the host sent, decoded as its terminal decodes.
    QString HostText(std::string_view bytes) const;
};

} // namespace korvane
