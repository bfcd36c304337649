// The content of one tab: one remote shell with its engine, key holder, terminal view,
// scroll bar, prompt recognition, "su" tracking, reconnect bookkeeping and 500 ms tick.
#pragma once

#include "config/SSHConnection.h"
#include "engine/HostKeys.h"
#include "session/PromptMatcher.h"
#include "session/SuTracking.h"
#include "terminal/view/TerminalHost.h"

#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

class TTerminalView;

class TKeyHolder;
class TTerminalEngine;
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
    virtual void PanelConnected(TPC& panel) = 0; // caption and title
    virtual void ShowStateText(const QString& text) = 0;
    virtual bool FileViewVisible() const = 0;
    virtual QWidget* DialogParent() = 0;
    virtual std::string KnownHostsFile() const = 0;
    virtual void ShowTerminalPopup(const QPoint& globalPos) = 0;
    virtual void ReportError(const QString& text) = 0; // the general error report
};

// One directory entry of the File View.
struct TListingEntry {
    std::string Name;
    int Kind = 0; // as the File View stores it: 1 folder or link, 2 anything else
};

class TPC : public QWidget, public ITerminalHost {
    Q_OBJECT
public:
    // Keys are held back for this many ticks after a "cd " command.
    static constexpr int HoldTicksAfterCd = 2;
    static constexpr int TickIntervalMs = 500;

    TPC(IPanelOwner& owner, QWidget* parent);
    ~TPC() override;

    void CreateTerminal();
    void ApplySettings();
    void OpenConnection();
    bool AskLogin();
    std::string AskKeyPassword();
    void Tick();

    // Engine notifications, on the UI thread.
    void HandleConnected();
    void HandleDisconnected();
    void HandleDataReceived(int count);
    void HandleStateChanged();

    void SendKey(int vk);
    // Sends text unchanged (held-back keys, QuickType, pastes).
    void SendRaw(const std::string& text);
    // The user's Disconnect; the disconnected notification follows.
    void Disconnect();

    // ITerminalHost
    int HoldTicks() const override { return HoldTickCount; }
    void AppendPendingKey(char ch) override;
    void TrackCommandLine(const QString& line) override;
    void SendChar(char ch) override;
    bool IsConnected() const override;
    void SendText(const QString& text) override;

    QTimer Timer;
    int Index = -1;
    TPromptMatcher PromptRegex;
    TTerminalView* View = nullptr;
    std::shared_ptr<TSSHConnection> Connection;
    QScrollBar* ScrollBar = nullptr;
    int State = 0;
    QString StateText;
    bool UserDisconnect = false;
    TSuTracking Su; // SuCapture, SuPassword, SuUser, KnownPasswords, SuAnswerPending,
                    // CurrentUser, CurrentPassword
    bool ListingWanted = false;
    bool RefreshDue = false;
    std::vector<TListingEntry> Listing;
    TUserConfiguration& Configuration;
    std::unique_ptr<TTerminalEngine> Engine;
    std::unique_ptr<TKeyHolder> KeyHolder;
    std::string CurrentDir;
    std::string ExpectValue;
    int HoldTickCount = 0;
    bool ReconnectDue = false;
    int ReconnectBudget = 0;
    bool CaptureOn = false;
    std::string CaptureFile;

signals:
    // The tick found a refresh of the File View due.
    void ListingDue(TPC* panel);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void WriteTerminal(const std::string& text);
    // Notifications never raise into the engine.
    template <class F> void Notified(F&& handler);

    IPanelOwner& Owner;
};

} // namespace korvane
