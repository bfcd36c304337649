// The tool bar's quick connect field: an address typed or taken from its history, with
// completion from the saved connections, the ssh config's hosts and the history. The
// ssh config is read once, on a worker thread, when the field is first used.
#pragma once

#include <QComboBox>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class QStringListModel;

namespace korvane {

class TQuickConnectField : public QComboBox {
    Q_OBJECT
public:
    explicit TQuickConnectField(QWidget* parent = nullptr);
    ~TQuickConnectField() override; // stops the reading and waits for it

    // The files whose Host names complete and count as aliases; the first names them.
    std::vector<std::string> SshConfigFiles;

    void SetHistory(const std::vector<std::string>& history); // newest first
    // The saved connections' names, asked for each time the completions are rebuilt.
    std::function<std::vector<std::string>()> SavedNames;
    // Starts reading the ssh config, once.
    void ReadAliases();
    bool AliasesRead() const { return Read; }
    const std::vector<std::string>& Aliases() const { return SshAliases; }
    // The completions offered, for a look from outside.
    QStringList Completions() const;

signals:
    // Enter in the field, once the aliases are known; Shift+Enter asks for a pane beside the
    // focused one instead of a tab.
    void OpenRequested(const QString& text, bool asPane);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void AliasesArrived(std::vector<std::string> aliases);
    void EnterPressed();
    void RebuildCompletions();

    QStringListModel* CompletionModel = nullptr;
    std::vector<std::string> History, Saved, SshAliases;
    std::atomic<bool> StopReading{false};
    std::thread Reader;
    bool Reading = false, Read = false;
    bool EnterWaiting = false; // Enter came before the aliases: it opens when they arrive
    bool PaneWaiting = false;
};

} // namespace korvane
