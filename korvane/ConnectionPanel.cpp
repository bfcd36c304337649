/*
 * Holds one terminal pane: it owns the session, builds the view, and passes session events on to
 * its owner. Engine notifications are queued onto this object through the session's post function,
 * so handlers such as StateChanged and Disconnected run in the Qt event loop. CreateTerminal must
 * run before the methods that dereference View without checking it. OpenConnection gathers
 * credentials, starts the tick timer and connects; from then on Tick drives reconnects, listings
 * and reflow steps. Typed, pasted and report bytes are encoded through the terminal's input modes
 * and encoding, and pastes also go to broadcast receivers, each held while its panel is locked.
 */
#include "korvane/ConnectionPanel.h"

#include "config/UserConfiguration.h"
#include "dialogs/KeyPasswordPrompt.h"
#include "dialogs/LoginPrompt.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/KeyTable.h"
#include "session/JumpRoute.h"
#include "ui/HostKeyDialog.h"
#include "ui/Prompts.h"
#include "ui/SecretPrompt.h"
#include "ui/Text.h"
#include "view/TerminalView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>

namespace korvane {
namespace {

QColor ToQColor(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Saved passwords kept in the desktop keyring are read only when a connection opens:
// its own, those of the saved connections it jumps through, and the proxy's.
void LookUpKeptPasswords(TSSHConnection& c, const TSSHConnectionList* saved,
                         TUserConfiguration& settings) {
    // Without a keeper nothing is looked up, and the connection goes on with the passwords it
    // already holds.
    IPasswordKeeper* keeper = settings.PasswordKeeper();
    if (!keeper) return;
    constexpr int PublicKeyAuth = 1; // keeps no password
    if (c.AuthType != PublicKeyAuth) keeper->LookUpConnection(c);
    // A proxy type of 0 skips the proxy lookup.
    if (settings.Proxy_type != 0) keeper->LookUpProxy(settings);
    // A chain of saved jump hosts; a loop is refused later, so a bounded walk suffices.
    std::string jump = c.JumpHost;
    // The walk takes at most Count() hops. Each hop matches the jump name exactly against a saved
    // Name, and a name with no match ends the walk. With a loop A to B to A and three saved
    // entries, the walk stops after three hops instead of cycling.
    for (int hop = 0; saved && !jump.empty() && hop < saved->Count(); ++hop) {
        std::shared_ptr<TSSHConnection> via;
        for (int i = 0; i < saved->Count() && !via; ++i)
            if (saved->Item(i)->Name == jump) via = saved->Item(i);
        if (!via) break;
        if (via->AuthType != PublicKeyAuth) keeper->LookUpConnection(*via);
        jump = via->JumpHost;
    }
}

} // namespace

TPC::TPC(IPanelOwner& owner, QWidget* parent)
    : QWidget(parent), Configuration(owner.Settings()), Owner(owner) {
    if (parent) resize(parent->size()); // so the first terminal size is near the final one
    // Notifications come from the engine's worker; run them here, and drop them when the
    // panel is gone.
    ISessionListener& listener = *this;
    Sess = std::make_unique<TTerminalSession>(
        [this](std::function<void()> fn) {
            QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
        },
        listener);
    Sess->SetKnownHostsFile(Owner.KnownHostsFile());
    connect(&Timer, &QTimer::timeout, this, &TPC::Tick);
    ScrollBar = new QScrollBar(Qt::Vertical, this);
    ScrollBar->setFocusPolicy(Qt::NoFocus);
}

TPC::~TPC() {
    // The session ends the connection without waiting for the server.
    Sess.reset();
}

void TPC::CreateTerminal() {
    View = new TTerminalView(this);
    View->SetTerminal(&Sess->Terminal());
    View->SetScrollBar(ScrollBar);
    connect(ScrollBar, &QScrollBar::sliderReleased, View, qOverload<>(&QWidget::update));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(View, 1);
    layout->addWidget(ScrollBar);
    layout->activate();
    // The scrollback size is set again on every ApplySettings.
    Sess->SetScrollbackLines(Configuration.ScrollbackBuffer_size);
    Sess->Terminal().SetKeepBottomOnShrink(true);
    View->Host = this;
    // "End of file": a plain box, no icon.
    View->ShowInfo = [this](const QString& text) {
        TPrompts::Message({Owner.DialogParent(), "Korvane", text, TPromptKind::Plain,
                           QMessageBox::Ok, QMessageBox::Ok});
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

// Needs View, so CreateTerminal must come first. The font is set before ApplySize, which reads the
// cell size the new font gives.
void TPC::ApplySettings() {
    const TUserConfiguration& c = Configuration;
    View->SetFont(QString::fromStdString(c.FontName), FontSize(), c.FontCharset);
    View->SetDefaultBg(c.BackgroundColor);
    View->SetDefaultFg(c.ForegroundColor);
    // c.Colors sets the loop bound. Colors_fade, Colors_bright and the view's three palettes are
    // indexed with the same i, so all of them must be at least as long.
    for (size_t i = 0; i < c.Colors.size(); ++i) {
        View->Palette[i] = ToQColor(c.Colors[i]);
        View->FadePalette[i] = ToQColor(c.Colors_fade[i]);
        View->BrightPalette[i] = ToQColor(c.Colors_bright[i]);
    }
    Sess->SetScrollbackLines(c.ScrollbackBuffer_size);
    Sess->Terminal().SetAllowColumnSwitch(c.AllowColumnSwitch);
    // The settings' rules, then the connection's, drawn over them.
    std::vector<THighlightRule> rules = ParseHighlightRules(c.HighlightRules);
    if (Connection) {
        std::vector<THighlightRule> own = ParseHighlightRules(Connection->HighlightRules);
        rules.insert(rules.end(), own.begin(), own.end());
    }
    View->SetHighlightRules(rules);
    ApplySize();
    ApplyMouseSettings();
}

// A Zoom of 0 gives the configured size, unclamped. Any other Zoom is clamped, so a size of 10
// with a Zoom of -100 gives MinZoomedFontSize.
int TPC::FontSize() const {
    const int size = Configuration.FontSize;
    return Zoom == 0 ? size : std::clamp(size + Zoom, MinZoomedFontSize, MaxZoomedFontSize);
}

void TPC::ZoomFont(int steps) {
    // Zero steps resets the zoom; any other count of steps is added to the current effective size.
    // The next line keeps only the offset the clamp allowed. For example, with a size of 10 and a
    // maximum of 20 at Zoom 10, one more step still stores 10, so a single step back shrinks the
    // font at once.
    Zoom = steps == 0 ? 0 : FontSize() + steps - Configuration.FontSize;
    Zoom = FontSize() - Configuration.FontSize; // what the bounds left of it
    const TUserConfiguration& c = Configuration;
    View->SetFont(QString::fromStdString(c.FontName), FontSize(), c.FontCharset);
    ApplySize();
}

void TPC::WindowResized() {
    Sess->Terminal().ReleaseHostColumns(); // the user's new size wins over the host's
    ApplySettings();
}

// Columns set by the host win, then auto-detect from the view's width, then the configured width;
// rows always follow the view's height. std::max(1, ...) keeps a zero-sized cell from dividing by
// zero: a 0-wide cell in an 800-pixel view gives 800 columns.
void TPC::ApplySize() {
    const TUserConfiguration& c = Configuration;
    const QSize cell = View->CellSize();
    const int hostColumns = Sess->Terminal().HostColumns();
    const int columns = hostColumns > 0          ? hostColumns
                        : c.Terminal_auto_detect ? View->width() / std::max(1, cell.width())
                                                 : c.Terminal_size_X;
    const int rows = View->height() / std::max(1, cell.height());
    Sess->Resize(columns, rows);
}

void TPC::ApplyMouseSettings() {
    // Does nothing while there is no view yet.
    if (!View) return;
    View->CopyOnSelect = Configuration.CopyOnSelect;
    View->PasteMiddle = Configuration.PasteMiddle;
    View->update();
}

// Connection must be set before this is called.
void TPC::OpenConnection() {
    TSSHConnection& c = *Connection;
    View->LocalFileLinks = c.IsLocalShell(); // file links name this machine's files
    // Kept passwords are looked up before deciding what to ask, so a password found in the keyring
    // can spare the login dialog below.
    if (!c.IsLocalShell()) LookUpKeptPasswords(c, Owner.SavedConnections(), Configuration);
    if (c.IsLocalShell()) {
        // No login: the shell is this user's own.
    } else if (c.AuthType == 0) {
        // AuthType 0 asks when the password or the login is missing, or when the password is not
        // to be saved. A refused dialog, or one left with an empty field, returns without
        // connecting.
        if (c.Password.empty() || c.Login.empty() || !c.SavePassword) {
            if (!AskLogin()) return;
        }
    } else if (c.IsKeyProtected()) {
        // A protected key is asked for on each connect. An empty passphrase, which is also what a
        // cancelled dialog gives, returns without connecting.
        c.KeyPassword = AskKeyPassword();
        if (c.KeyPassword.empty()) return;
    }
    Sess->PrepareLogin(c);
    const TUserConfiguration& s = Configuration;
    TSessionOptions options;
    options.Proxy = {s.Proxy_type, s.ProxyHostname, s.ProxyPort, s.ProxyLogin, s.ProxyPassword};
    options.SavedConnections = Owner.SavedConnections();
    // The timer starts before Connect, so Tick runs for the whole connection, reconnects included.
    Timer.start(TickIntervalMs);
    Sess->Connect(c, options);
}

bool TPC::AskLogin() {
    TSSHConnection& c = *Connection;
    TFormGetLogin dialog(Owner.DialogParent());
    dialog.editLogin->setText(QString::fromStdString(c.Login));
    // The password is filled in only when it is marked to be saved.
    if (c.SavePassword) dialog.editPassword->setText(QString::fromStdString(c.Password));
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return false;
    c.Login = dialog.editLogin->text().toStdString(); // credentials are UTF-8
    c.Password = dialog.editPassword->text().toStdString();
    c.SavePassword = dialog.cbSave->isChecked();
    // Either field left empty counts as a refusal, and OpenConnection then stops.
    return !c.Login.empty() && !c.Password.empty();
}

std::string TPC::AskKeyPassword() {
    TFormPrivateKeyPassword dialog(Owner.DialogParent());
    dialog.Label2->setText("Your private key for connection '" +
                           QString::fromStdString(Connection->Name) + "'" +
                           " is password protected. Enter a password to decrypt it.");
    // Cancel gives an empty string, which OpenConnection treats as no passphrase.
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return {};
    return dialog.editPassword->text().toStdString();
}

void TPC::ScreenChanged() {
    if (View) View->TerminalChanged();
}

void TPC::ClipboardWrite(std::string_view text) {
    // Clipboard writes from the host are dropped unless the setting allows them. The text is
    // decoded in the terminal's encoding.
    if (Configuration.AllowClipboardWrite) QGuiApplication::clipboard()->setText(HostText(text));
}

void TPC::TitleChanged() {
    Owner.HostTitleChanged(*this);
}

void TPC::HostColumnsChanged(int) {
    // The host is told the new width, or the window's width comes back.
    if (View) ApplySize();
}

QString TPC::HostTitle() const {
    return HostText(Sess->Terminal().Title());
}

// Only UTF-8 terminals decode as UTF-8; every other encoding, legacy ones included, is read here
// as Latin-1.
QString TPC::HostText(std::string_view bytes) const {
    if (Sess->Terminal().Encoding() == TTextEncoding::Utf8)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

void TPC::Connected() {
    Owner.PanelConnected(*this);
}

void TPC::StateChanged(int state, const std::string& text) {
    // ReleaseHeld and SendReport compare this value against 3.
    State = state;
    StateText = QString::fromStdString(text);
    Owner.ShowStateText(StateText);
}

THostKeyAnswer TPC::HostKey(const THostKeyQuestion& question) {
    return korvane::AskHostKey(Owner.DialogParent(), question);
}

// There are three kinds of question: interactive prompts, key passphrases, and a password for a
// login already sent. Each kind returns nullopt when its dialog is cancelled.
std::optional<TSecretAnswers> TPC::Secret(const TSecretQuestion& question) {
    if (question.Kind == TSecretQuestion::Interactive)
        return AskSecret(Owner.DialogParent(), question);
    if (question.Kind == TSecretQuestion::KeyPassphrase) {
        TFormPrivateKeyPassword dialog(Owner.DialogParent());
        dialog.Label2->setText("Your private key " + QString::fromStdString(question.KeyFile) +
                               " for connection '" + QString::fromStdString(Connection->Name) +
                               "' is password protected. Enter a password to decrypt it.");
        if (TPrompts::Exec(dialog) != QDialog::Accepted) return std::nullopt;
        return TSecretAnswers{dialog.editPassword->text().toStdString()}; // UTF-8
    }
    // The login is on its way (no key was taken, or the server wants a password after the
    // key): only the password is asked.
    TFormGetLogin dialog(Owner.DialogParent());
    dialog.editLogin->setText(QString::fromStdString(question.Login));
    dialog.editLogin->setEnabled(false);
    // A public key login keeps no password (its properties grey the field out): one the
    // server wants after the key is asked each time.
    constexpr int PublicKeyAuth = 1;
    if (Connection->AuthType == PublicKeyAuth) dialog.cbSave->setEnabled(false);
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return std::nullopt;
    const std::string password = dialog.editPassword->text().toStdString(); // UTF-8
    // The password is kept on the connection, for later logins, only when the box was enabled and
    // checked.
    if (dialog.cbSave->isEnabled() && dialog.cbSave->isChecked()) {
        Connection->Password = password;
        Connection->SavePassword = true;
    }
    return TSecretAnswers{password};
}

bool TPC::ListingShown() const {
    return Owner.FileViewVisible();
}

bool TPC::AutoReconnect() const {
    return Configuration.Is_AutoReConnect;
}

// A pending reconnect shows its countdown first. A changed host key, unless the user disconnected,
// is reported together with the fingerprints stored in the owner's known hosts file and
// ~/.ssh/known_hosts; that report takes the place of the outcome's question. Otherwise the
// question, if there is one, can ask for a reconnect.
void TPC::Disconnected(const TDisconnectFacts& facts, const TDisconnectOutcome& outcome) {
    if (outcome.ReconnectInSeconds > 0) {
        StateText = QString("Reconnecting in %1 s...").arg(outcome.ReconnectInSeconds);
        Owner.ShowStateText(StateText);
    }
    if (!facts.UserDisconnect && facts.LastError == ErrorHostKeyChanged) {
        QString text = QString::fromLocal8Bit(facts.ErrorText.c_str());
        const QStringList stored =
            StoredHostKeyFingerprints({QString::fromStdString(Owner.KnownHostsFile()),
                                       QDir::homePath() + "/.ssh/known_hosts"},
                                      QString::fromStdString(Connection->URL), Connection->Port);
        // Each stored fingerprint goes on its own line, so two of them give "Stored key: A" and
        // "Stored key: B" below the error.
        if (!stored.isEmpty()) text += "\n\nStored key: " + stored.join("\nStored key: ");
        TPrompts::Error(Owner.DialogParent(), "Host key changed", text);
    } else if (outcome.Question) {
        if (TPrompts::Ask(Owner.DialogParent(), "Disconnected",
                          QString::fromLocal8Bit(outcome.Question->c_str())))
            Sess->ReconnectWanted();
    }
}

void TPC::Tick() {
    const TTerminalSession::TTickDue due = Sess->Tick();
    if (due.Reconnect) {
        // Errors from a reconnect attempt are reported instead of leaving the timer slot.
        try {
            OpenConnection();
        } catch (const std::exception& e) {
            Owner.ReportError(QString::fromLocal8Bit(e.what()));
        }
    }
    if (due.Listing) emit ListingDue(this);
    // The Reflowing flag keeps a single ReflowStep chain running; due flags that arrive while one
    // runs start nothing.
    if (due.Reflowing && !Reflowing) {
        Reflowing = true;
        QTimer::singleShot(0, this, &TPC::ReflowStep);
    }
    View->Tick();
}

// A step at a time, events handled between steps.
void TPC::ReflowStep() {
    // A view scrolled back to lines still waiting stays on them: they keep their distance
    // from the oldest line while newer ones are cut again.
    const TScreenBuffer& b = Sess->Terminal().Screen();
    const int top = View->CurrentTopRow();
    // Rows older than the waiting ones are still waiting. With 100 scrollback lines of which 30
    // are waiting, a top of -80 gives 80 > 70, so it is waiting and fromOldest is 20. If the step
    // leaves 110 lines, the view moves to 20 - 110 = -90.
    const bool waiting = -top > b.ScrollBackCount() - b.ScrollBack.WaitingLines();
    const int fromOldest = top + b.ScrollBackCount();
    const bool more = Sess->ContinueReflow();
    View->TerminalChanged();
    if (waiting) View->SetScrollPosition(fromOldest - b.ScrollBackCount());
    if (more)
        QTimer::singleShot(0, this, &TPC::ReflowStep);
    else
        Reflowing = false;
}

void TPC::wheelEvent(QWheelEvent* event) {
    // Any upward delta moves up one step, and downward moves only while the view has focus. The
    // event is accepted in every case, so it is not passed on to the parent.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        ScrollBar->setValue(ScrollBar->value() - 1);
    else if (delta < 0 && View->hasFocus())
        ScrollBar->setValue(ScrollBar->value() + 1);
    event->accept();
}

void TPC::SendKey(int vk, TKeyModifiers mods) {
    TypeKeys(KeyBytes(vk, mods));
}

std::string TPC::KeyBytes(int vk, TKeyModifiers mods) const {
    const std::optional<TKey> key = TerminalKeyOf(vk);
    // A key with no terminal meaning gives an empty string, which TypeKeys ignores.
    return key ? EncodeKey(InputModesOf(Sess->Terminal()), *key, mods) : std::string();
}

void TPC::SendRaw(const std::string& text) {
    Sess->Send(text);
}

void TPC::SendOrHold(const std::string& bytes) {
    // Once anything is held, later bytes queue behind it even when unlocked, so their order is
    // kept until ReleaseHeld.
    if (IsLocked() || !Held.empty()) {
        Held += bytes;
        return;
    }
    SendRaw(bytes);
}

void TPC::ReleaseHeld() {
    if (Held.empty()) return;
    if (State != 3) {
        Held.clear(); // as typed keys are refused when not connected
        return;
    }
    // While locked, held bytes stay until a later call.
    if (IsLocked()) return;
    std::string bytes;
    bytes.swap(Held);
    SendRaw(bytes);
}

void TPC::SendText(const QString& text) {
    Sess->Send(HostBytes(text));
}

std::string TPC::HostBytes(const QString& text) const {
    // Encoding follows the terminal, passing its legacy name for non-UTF-8 encodings.
    return EncodeText(Sess->Terminal().Encoding(), text.toStdU32String(),
                      Sess->Terminal().LegacyEncodingName());
}

void TPC::Disconnect() {
    Sess->Disconnect();
}

void TPC::DisconnectByUser() {
    Sess->DisconnectByUser();
}

std::string TPC::JumpHostsText() const {
    try {
        return JumpListText(JumpHopsFor(*Connection, Owner.SavedConnections()));
    } catch (const TEngineError&) {
        return {}; // the tab could not connect through them either
    }
}

bool TPC::Retrying() const {
    return Sess->Retrying();
}

void TPC::Reconnect() {
    Sess->Reconnect();
}

bool TPC::IsBusy() const {
    return Sess->IsBusy();
}

bool TPC::RunHidden(const std::string& command, std::function<void(const TCommandResult&)> done) {
    return Sess->RunHidden(command, std::move(done));
}

bool TPC::RefreshListing(std::function<void(bool listed)> done) {
    return Sess->RefreshListing(std::move(done));
}

void TPC::FocusTerminal() {
    View->setFocus();
}

bool TPC::TerminalHasFocus() const {
    return View->hasFocus();
}

bool TPC::ShowsTerminal(const QObject* widget) const {
    // A null widget never matches, even before a view exists.
    return widget && widget == View;
}

std::string TPC::TypedBytes(const QString& text, bool alt) const {
    return EncodeTyped(InputModesOf(Sess->Terminal()), text.toStdU32String(), alt);
}

std::string TPC::KeyEventBytes(const TKeyEvent& event) const {
    return EncodeKeyEvent(InputModesOf(Sess->Terminal()), event);
}

bool TPC::ReportsKeyReleases() const {
    const TTerminal& t = Sess->Terminal();
    // Key releases are reported only by xterm-256color terminals with the event-types keyboard
    // flag set.
    return t.Type() == TTerminalType::Xterm256Color &&
           (t.KeyboardFlags() & TKeyboardFlags::EventTypes) != 0;
}

void TPC::CopySelection() {
    View->CopySelection();
}

void TPC::SelectAll() {
    View->SelectAll();
}

bool TPC::SearchText(const QString& text, bool down, bool matchCase) {
    return View->SearchText(text, down, matchCase);
}

bool TPC::SearchText(const TSearchQuery& query, bool down) {
    return View->SearchText(query, down);
}

bool TPC::PrintRows(bool all, QPrinter& printer, const QString& title, const QFont& font) {
    return all ? View->PrintAll(printer, title, font) : View->PrintVisible(printer, title, font);
}

QString TPC::ScrollbackText() const {
    return View->AllText();
}

void TPC::ScrollToBottom() {
    ScrollBar->setValue(0);
}

void TPC::TypeKeys(const std::string& bytes) {
    if (bytes.empty()) return;
    // Keys need the owner's current connection; without it the not-connected box appears. While
    // locked, each byte is queued with the owner instead of being sent.
    if (!Owner.CurrentConnected()) {
        ShowNotConnected(Owner.DialogParent());
        return;
    }
    if (IsLocked()) {
        for (const char ch : bytes)
            Owner.AppendPendingKey(ch);
        return;
    }
    std::optional<std::string> line;
    // With a carriage return at a prompt, the text left of the cursor goes along with the keys as
    // the line being entered.
    if (bytes.find('\r') != std::string::npos && Sess->Terminal().AtPrompt())
        line = ToBytes(View->LineLeftOfCursor());
    Sess->SendTyped(bytes, line);
    // Typing scrolls the view back to the bottom.
    View->SetScrollPosition(0);
}

bool TPC::IsConnected() const {
    return Owner.CurrentConnected();
}

std::string TPC::PasteBytes(const QString& text, bool joinCrLf) const {
    return EncodePaste(InputModesOf(Sess->Terminal()), text.toStdU32String(), joinCrLf);
}

void TPC::SendPaste(const QString& text, bool joinCrLf) {
    // This panel is sent to first; a failure here is reported and also stops the broadcast.
    try {
        SendRaw(PasteBytes(text, joinCrLf));
    } catch (const std::exception& e) {
        Owner.ReportError(QString::fromLocal8Bit(e.what()));
        return;
    }
    // Only a paste into the current panel reaches the broadcast receivers.
    if (Owner.Current() != this) return;
    // Each receiver in its own terminal's paste mode.
    for (TPC* other : Owner.BroadcastReceivers()) {
        try {
            // Receivers go through SendOrHold, so a locked receiver holds the paste. One failing
            // receiver does not stop the rest.
            other->SendOrHold(other->PasteBytes(text, joinCrLf));
            other->ScrollToBottom();
        } catch (const std::exception& e) {
            Owner.ReportError(QString::fromLocal8Bit(e.what()));
        }
    }
}

void TPC::SendReport(const std::string& bytes) {
    // This panel's own connection: a focus-out report may come after another tab became current.
    if (State != 3 || IsBusy()) return;
    try {
        SendRaw(bytes);
    } catch (const std::exception& e) {
        Owner.ReportError(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace korvane
