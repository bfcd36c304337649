/*
 * Keeps the open panels in Items: Open appends a slot and sets the new panel's Index to that
 * slot's position, and Close deletes the panel but leaves its slot empty.
 */
#include "korvane/Connections.h"

#include "korvane/ConnectionPanel.h"

namespace korvane {

int TConnections::Open(std::shared_ptr<TSSHConnection> record, IPanelOwner& owner, QWidget* parent,
                       bool connect) {
    const int index = static_cast<int>(Items.size());
    auto* panel = new TPC(owner, parent);
    Items.push_back(panel);
    panel->Index = index;
    panel->CreateTerminal();
    panel->ApplySettings();
    panel->Connection = std::move(record);
    if (connect) panel->OpenConnection();
    return index;
}

void TConnections::Close(int index) {
    TPC* panel = Item(index);
    if (!panel) return;
    // Emptied before the delete, so Item returns nullptr for this index from then on and the index
    // is never handed out again.
    Items[index] = nullptr;
    delete panel;
}

TPC* TConnections::Item(int index) const {
    if (index < 0 || index >= static_cast<int>(Items.size())) return nullptr;
    return Items[index];
}

} // namespace korvane
