#include "korvane/ConnectionPanel.h"

#include "config/UserConfiguration.h"
#include "config/dialogs/KeyPasswordPrompt.h"
#include "config/dialogs/LoginPrompt.h"
#include "engine/KeyHolder.h"
#include "engine/TerminalEngine.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/KeyTable.h"
#include "session/CaptureLog.h"
#include "session/DisconnectRules.h"
#include "terminal/view/TerminalView.h"
#include "ui/HostKeyDialog.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>
#include <cstdint>

namespace korvane {
namespace {

// The engine's connect time-out in seconds; keep-alive probes stay off.
constexpr int ConnectTimeoutSeconds = 20;
constexpr int PasswordMethod = 1;
constexpr int PublicKeyMethod = 2;

QColor ToQColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

std::string Latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

} // namespace

TPC::TPC(IPanelOwner& owner, QWidget* parent)
    : QWidget(parent), Configuration(owner.Settings()), Owner(owner) {
    if (parent) resize(parent->size()); // so the first terminal size is near the final one
    // Notifications come from the engine's worker; run them here, and drop them when the
    // panel is gone.
    Engine = std::make_unique<TTerminalEngine>([this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    });
    TTerminalEngineSink sink;
    sink.OnConnected = [this] { Notified([&] { HandleConnected(); }); };
    sink.OnDisconnected = [this] { Notified([&] { HandleDisconnected(); }); };
    sink.OnDataReceived = [this](int waiting) { Notified([&] { HandleDataReceived(waiting); }); };
    sink.OnStateChanged = [this](int) { Notified([&] { HandleStateChanged(); }); };
    sink.OnHostKey = [this](const THostKeyQuestion& q) {
        return korvane::AskHostKey(Owner.DialogParent(), q);
    };
    Engine->SetSink(std::move(sink));
    Engine->SetKnownHostsFile(Owner.KnownHostsFile());
    KeyHolder = std::make_unique<TKeyHolder>();
    connect(&Timer, &QTimer::timeout, this, &TPC::Tick);
    ScrollBar = new QScrollBar(Qt::Vertical, this);
    ScrollBar->setFocusPolicy(Qt::NoFocus);
}

TPC::~TPC() {
    // The engine ends the connection without waiting for the server.
    Engine.reset();
}

template <class F> void TPC::Notified(F&& handler) {
    try {
        handler();
    } catch (const std::exception&) {
        // An error status for the engine, which ignores it; the panel stays usable.
    }
}

void TPC::CreateTerminal() {
    View = new TTerminalView(this);
    ListingWanted = false;
    View->SetScrollBar(ScrollBar);
    connect(ScrollBar, &QScrollBar::sliderReleased, View, qOverload<>(&QWidget::update));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(View, 1);
    layout->addWidget(ScrollBar);
    layout->activate();
    View->ScreenBuffer->ScrollBack.SetMaxLines(Configuration.ScrollbackBuffer_size);
    View->ScreenBuffer->KeepBottomOnShrink = true;
    View->Host = this;
    View->ShowInfo = [this](const QString& text) {
        TPrompts::Information(Owner.DialogParent(), "Korvane", text);
    };
    View->ShowError = [this](const QString& text) {
        TPrompts::Beep();
        TPrompts::Error(Owner.DialogParent(), "Korvane", text);
    };
    connect(View, &TTerminalView::PopupRequested, this,
            [this](const QPoint& pos) { Owner.ShowTerminalPopup(pos); });
    View->setFocus();
    View->setEnabled(true);
    View->show();
}

void TPC::ApplySettings() {
    const TUserConfiguration& c = Configuration;
    View->SetFont(QString::fromStdString(c.FontName), c.FontSize, c.FontCharset);
    View->SetDefaultBg(c.BackgroundColor);
    View->SetDefaultFg(c.ForegroundColor);
    for (size_t i = 0; i < c.Colors.size(); ++i) {
        View->Palette[i] = ToQColor(c.Colors[i]);
        View->FadePalette[i] = ToQColor(c.Colors_fade[i]);
    }
    View->ScreenBuffer->ScrollBack.SetMaxLines(c.ScrollbackBuffer_size);
    const QSize cell = View->CellSize();
    const int columns =
        c.Terminal_auto_detect ? View->width() / std::max(1, cell.width()) : c.Terminal_size_X;
    const int rows = View->height() / std::max(1, cell.height());
    View->ScreenBuffer->Resize(columns, rows);
    Engine->SetRows(static_cast<std::int16_t>(View->ScreenBuffer->Rows));
    Engine->SetColumns(static_cast<std::int16_t>(View->ScreenBuffer->Columns));
    View->CopyOnSelect = c.CopyOnSelect;
    View->PasteMiddle = c.PasteMiddle;
    View->update();
}

void TPC::OpenConnection() {
    TSSHConnection& c = *Connection;
    if (c.AuthType == 0) {
        if (c.Password.empty() || c.Login.empty() || !c.SavePassword) {
            if (!AskLogin()) return;
        }
        Engine->SetLogin(c.Login);
        Engine->SetPassword(c.Password);
        Engine->SetMethod(PasswordMethod);
    } else {
        Engine->SetLogin(c.Login);
        Engine->SetMethod(PublicKeyMethod);
        Engine->SetKeyHolder(KeyHolder.get());
        if (c.IsKeyProtected()) {
            c.KeyPassword = AskKeyPassword();
            if (c.KeyPassword.empty()) return;
        }
        Engine->GetKeyHolder()->LoadKey(c.PrivateKeyFile, c.KeyPassword);
    }
    View->ScreenBuffer->FreeParser();
    View->ScreenBuffer->SetDialect(TScreenBuffer::DialectVT100);
    Engine->SetTerminalType("vt100");
    const TUserConfiguration& s = Configuration;
    Engine->SetProxyKind(s.Proxy_type);
    if (s.Proxy_type != 0) {
        Engine->SetProxyHost(s.ProxyHostname);
        Engine->SetProxyPort(s.ProxyPort);
        Engine->SetProxyLogin(s.ProxyLogin);
        Engine->SetProxyPassword(s.ProxyPassword);
    }
    Engine->SetOptionA(false);
    Engine->SetOptionB(ConnectTimeoutSeconds);
    Timer.start(TickIntervalMs);
    WriteTerminal("Connecting...\r\n");
    Engine->Connect(c.URL, c.Port, c.Protocol);
    if (c.PromptKind == 0) {
        ExpectValue = c.StaticPrompt;
    } else {
        ExpectValue = "regex:" + c.StaticPrompt;
    }
    PromptRegex.Set(c.PromptKind, c.StaticPrompt);
}

bool TPC::AskLogin() {
    TSSHConnection& c = *Connection;
    TFormGetLogin dialog(Owner.DialogParent());
    dialog.editLogin->setText(QString::fromStdString(c.Login));
    if (c.SavePassword) dialog.editPassword->setText(QString::fromStdString(c.Password));
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return false;
    c.Login = Latin1(dialog.editLogin->text());
    c.Password = Latin1(dialog.editPassword->text());
    c.SavePassword = dialog.cbSave->isChecked();
    return !c.Login.empty() && !c.Password.empty();
}

std::string TPC::AskKeyPassword() {
    TFormPrivateKeyPassword dialog(Owner.DialogParent());
    dialog.Label2->setText("Your private key for connection '" +
                           QString::fromStdString(Connection->Name) + "'" +
                           " is password protected. Enter a password to decrypt it.");
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return {};
    return Latin1(dialog.editPassword->text());
}

void TPC::WriteTerminal(const std::string& text) {
    View->WriteText(text);
}

void TPC::HandleConnected() {
    WriteTerminal("Connected...\r\n");
    ListingWanted = true;
    Su.Connected(Engine->GetLogin(), Engine->GetPassword());
    Owner.PanelConnected(*this);
}

void TPC::HandleStateChanged() {
    State = Engine->State();
    StateText = QString::fromStdString(Engine->StateText(State));
    Owner.ShowStateText(StateText);
}

void TPC::HandleDisconnected() {
    const int error = Engine->LastError();
    TDisconnectFacts facts{error, error ? Engine->ErrorText(error) : std::string(), UserDisconnect,
                           Configuration.Is_AutoReConnect};
    TDisconnectOutcome outcome = DecideDisconnect(facts, ReconnectBudget);
    WriteTerminal(outcome.TerminalText);
    if (!UserDisconnect && error == ErrorHostKeyChanged) {
        // Reconnecting cannot help: the key stays wrong until the user looks into it.
        QString text = QString::fromLocal8Bit(facts.ErrorText.c_str());
        const QStringList stored =
            StoredHostKeyFingerprints({QString::fromStdString(Owner.KnownHostsFile()),
                                       QDir::homePath() + "/.ssh/known_hosts"},
                                      QString::fromStdString(Connection->URL), Connection->Port);
        if (!stored.isEmpty()) text += "\n\nStored key: " + stored.join("\nStored key: ");
        TPrompts::Error(Owner.DialogParent(), "Host key changed", text);
    } else if (outcome.ReconnectDue) {
        ReconnectDue = true;
    } else if (outcome.Question) {
        if (TPrompts::Ask(Owner.DialogParent(), "Disconnected",
                          QString::fromLocal8Bit(outcome.Question->c_str())))
            ReconnectDue = true;
    }
    UserDisconnect = false;
}

void TPC::HandleDataReceived(int count) {
    const std::string text = Engine->Receive(count);
    Su.Received(text);
    View->WriteText(text);
    if (CaptureOn) {
        // A failed write drops this chunk only; capture stays on for the next one.
        std::string error;
        (void)AppendCapture(CaptureFile, View->ScreenBuffer->Transcript, error);
    }
    if (Owner.FileViewVisible() && PromptRegex.Matches(text)) {
        if (ListingWanted) {
            RefreshDue = true;
            ListingWanted = false;
        }
        View->ScreenBuffer->AtPrompt = true;
    }
}

void TPC::Tick() {
    if (HoldTickCount > 0) --HoldTickCount;
    if (ReconnectDue) {
        ReconnectDue = false;
        try {
            OpenConnection();
        } catch (const std::exception& e) {
            Owner.ReportError(QString::fromLocal8Bit(e.what()));
        }
    }
    if (RefreshDue) {
        RefreshDue = false;
        emit ListingDue(this);
    }
    View->Tick();
}

void TPC::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta > 0)
        ScrollBar->setValue(ScrollBar->value() - 1);
    else if (delta < 0 && View->hasFocus())
        ScrollBar->setValue(ScrollBar->value() + 1);
    event->accept();
}

void TPC::SendKey(int vk) {
    if (!Owner.CurrentConnected()) {
        ShowNotConnected(Owner.DialogParent());
        return;
    }
    if (View->Busy || HoldTickCount > 0) return; // dropped, not held back
    const bool app = View->ScreenBuffer->Parser && View->ScreenBuffer->Parser->CursorKeysApp;
    if (auto sequence = KeySequence(vk, app)) Engine->Send(*sequence);
}

void TPC::SendRaw(const std::string& text) {
    Engine->Send(text);
}

void TPC::Disconnect() {
    Engine->Disconnect(true);
}

void TPC::AppendPendingKey(char ch) {
    Owner.AppendPendingKey(ch);
}

void TPC::TrackCommandLine(const QString& line) {
    const std::string text = Latin1(line);
    if (OccursAfterFirstChar(text, "cd ")) {
        ListingWanted = true;
        HoldTickCount = HoldTicksAfterCd;
    }
    Su.CommandLine(text);
}

void TPC::SendChar(char ch) {
    if (!Owner.CurrentConnected()) {
        ShowNotConnected(Owner.DialogParent());
        return;
    }
    if (View->Busy) return;
    Su.TypedChar(ch);
    Engine->Send(std::string(1, ch));
}

bool TPC::IsConnected() const {
    return Owner.CurrentConnected();
}

void TPC::SendText(const QString& text) {
    try {
        SendRaw(Latin1(text));
    } catch (const std::exception& e) {
        Owner.ReportError(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace korvane
