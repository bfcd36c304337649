// The registry of open connection panels. A slot's position is its panel's Index; a
// closed panel's slot stays empty forever, so an index stays valid for the whole run.
#pragma once

#include <memory>
#include <vector>

class QWidget;

namespace korvane {

class IPanelOwner;
class TPC;
class TSSHConnection;

class TConnections {
public:
    // Appends a slot, creates a panel in parent for record and starts connecting, unless
    // connect is false (the caller starts it later). Returns the new index; an error raised
    // while connecting reaches the caller with the panel already in its slot.
    int Open(std::shared_ptr<TSSHConnection> record, IPanelOwner& owner, QWidget* parent,
             bool connect = true);
    // Destroys the panel of the slot (without disconnecting first) and empties the slot.
    void Close(int index);
    // nullptr for an empty or unknown slot.
    TPC* Item(int index) const;

    std::vector<TPC*> Items;
};

} // namespace korvane
