// Editing in place at the cursor: characters inserted, deleted and erased on its row, lines
// inserted and deleted in the region, and the region scrolled on request.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/VT100Erase.h"

namespace korvane {

class TVT100LineEdit {
public:
    TVT100LineEdit(TScreenBuffer& screen, TVT100Erase& erase) : Screen(screen), Erase(erase) {}

    // ICH, and each character printed in insert mode: the rest of the row moves right and
    // what passes the last column is lost.
    void InsertBlanks(int n);
    void DeleteChars(int n); // DCH
    void EraseChars(int n);  // ECH
    // IL, DL: only inside the region, the cursor going to the row's start; false (nothing
    // done) outside it.
    [[nodiscard]] bool InsertLines(int n);
    [[nodiscard]] bool DeleteLines(int n);
    // SU, SD: the region scrolls; the cursor stays.
    void ScrollUp(int n);
    void ScrollDown(int n);

private:
    bool MoveLines(int n, bool down);

    TScreenBuffer& Screen; // not owned
    TVT100Erase& Erase;
};

} // namespace korvane
