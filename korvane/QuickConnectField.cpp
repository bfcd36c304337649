/*
 * A QComboBox whose items are the history given by SetHistory and whose popup completer offers
 * history, saved connection names and ssh config aliases, merged without duplicates. The aliases
 * are read once, on a worker thread started by the first edit, focus-in or Enter; the result comes
 * back to the UI thread through AliasesArrived. Reading, Read and EnterWaiting are touched only on
 * the UI thread, and StopReading is the one flag shared with the worker. An Enter pressed before
 * the aliases are in is held and emitted once they arrive.
 */
#include "korvane/QuickConnectField.h"

#include "engine/SshConfig.h"
#include "engine/SshImportHosts.h"

#include <QCompleter>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSet>
#include <QStringListModel>

namespace korvane {
namespace {

constexpr int FieldWidthChars = 24; // room for user@host:port without the history list

} // namespace

TQuickConnectField::TQuickConnectField(QWidget* parent)
    : QComboBox(parent), SshConfigFiles(DefaultSshConfigFiles()) {
    setObjectName("QuickConnect");
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // the history is the window's to keep
    setMinimumContentsLength(FieldWidthChars);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lineEdit()->setPlaceholderText("user@host:port");
    setToolTip("Quick connect: [user@]host[:port], [IPv6]:port, an ssh config alias, a saved "
               "connection, telnet://host:port or ssh://user@host:port; Enter opens a tab, "
               "Shift+Enter a pane beside the focused one.");
    CompletionModel = new QStringListModel(this);
    auto* completer = new QCompleter(CompletionModel, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &TQuickConnectField::EnterPressed);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        // Before the aliases exist the completions are rebuilt on each edit so newly saved names
        // show up; while reading, AliasesArrived does the rebuild, and after it only focus-in and
        // SetHistory rebuild.
        if (!Reading && !Read) RebuildCompletions(); // the saved names as they are now
        ReadAliases();
    });
}

TQuickConnectField::~TQuickConnectField() {
    StopReading = true;
    if (Reader.joinable()) Reader.join();
}

// clear() also empties the edit text, so the typed text is saved first and put back after the
// items are refilled.
void TQuickConnectField::SetHistory(const std::vector<std::string>& history) {
    History = history;
    const QString typed = currentText();
    clear();
    for (const std::string& entry : History)
        addItem(QString::fromStdString(entry));
    setEditText(typed);
    RebuildCompletions();
}

void TQuickConnectField::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    RebuildCompletions();
    ReadAliases();
}

void TQuickConnectField::ReadAliases() {
    if (Reading || Read) return;
    Reading = true;
    // The file list is copied into the worker, so it never reads the member while the UI thread
    // may change it.
    Reader = std::thread([this, files = SshConfigFiles] {
        std::vector<std::string> aliases;
        for (const TSshImportHost& host : ReadSshImportHosts(files, StopReading))
            aliases.push_back(host.Alias);
        // The destructor sets StopReading and joins; nothing is posted back to a field that is
        // being destroyed.
        if (StopReading) return;
        // Delivered on the UI thread; dropped when the field is gone by then.
        QMetaObject::invokeMethod(
            this, [this, aliases = std::move(aliases)]() mutable { AliasesArrived(aliases); },
            Qt::QueuedConnection);
    });
}

void TQuickConnectField::AliasesArrived(std::vector<std::string> aliases) {
    // The worker has posted its last work by now, so this join returns promptly and leaves Reader
    // joinable no longer.
    if (Reader.joinable()) Reader.join();
    SshAliases = std::move(aliases);
    Reading = false;
    Read = true;
    RebuildCompletions();
    // A held Enter is replayed with the Shift state recorded when it was pressed, and with the
    // text as it is now.
    if (EnterWaiting) {
        EnterWaiting = false;
        emit OpenRequested(currentText(), PaneWaiting);
    }
}

void TQuickConnectField::EnterPressed() {
    // The Shift state is read when the Enter is handled, so it is the state while the key was
    // down.
    const bool asPane = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (Read) {
        emit OpenRequested(currentText(), asPane);
        return;
    }
    EnterWaiting = true;
    PaneWaiting = asPane;
    ReadAliases();
}

void TQuickConnectField::RebuildCompletions() {
    if (SavedNames) Saved = SavedNames();
    QStringList all;
    QSet<QString> seen; // a config may list tens of thousands of hosts
    // The first occurrence wins, in the order history, saved, aliases: "web" in both the history
    // and the ssh config appears once, at its place in the history.
    for (const auto* names : {&History, &Saved, &SshAliases})
        for (const std::string& name : *names) {
            const QString text = QString::fromStdString(name);
            if (!seen.contains(text)) {
                seen.insert(text);
                all.append(text);
            }
        }
    CompletionModel->setStringList(all);
}

QStringList TQuickConnectField::Completions() const {
    return CompletionModel->stringList();
}

} // namespace korvane
