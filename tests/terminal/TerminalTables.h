// What the tables of "bytes in -> screen, cursor, attributes and replies out" share: a
// terminal that records what it tells its owner, and a run that feeds the bytes whole and
// byte by byte and expects the two to agree.
#pragma once

#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace korvane::testing {

inline const std::string Esc = "\x1b";
inline const std::string Csi = "\x1b[";

struct TOut {
    std::string Screen, Attrs, Replies;
    int X = 0, Y = 0;
    bool operator==(const TOut&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TOut& r) {
    return os << "screen:\n"
              << r.Screen << "attrs:\n"
              << r.Attrs << "replies: " << r.Replies << "\ncursor " << r.X << ',' << r.Y;
}

// Everything the terminal tells its owner, in order of kind.
struct TEvents : ITerminalEvents {
    void Reply(std::string_view bytes) override { Replies += bytes; }
    void Clipboard(std::string_view text) override { Clips.emplace_back(text); }
    void TitleChanged(const std::string& title) override { Titles.push_back(title); }
    void HostColumnsChanged(int columns) override { Columns.push_back(columns); }
    void Bell() override { ++Bells; }
    std::string Replies;
    std::vector<std::string> Clips, Titles;
    std::vector<int> Columns;
    int Bells = 0;
};

struct TTerm {
    TTerm(TTerminalType type, int columns, int rows) {
        Term.SetType(type);
        Term.Resize(columns, rows);
        Term.SetEvents(&Events);
    }
    TOut Out() const {
        const TScreenBuffer& b = Term.Screen();
        return {ScreenText(b, true), AttrText(b, true), Events.Replies, b.CursorX, b.CursorY};
    }
    TEvents Events;
    TTerminal Term;
    std::string& Replies = Events.Replies;
};

// The outcome of input written whole; written byte by byte it must be the same.
inline TOut Feed(TTerminalType type, const std::string& input, int columns, int rows) {
    TTerm whole(type, columns, rows);
    whole.Term.Write(input);
    TTerm bytes(type, columns, rows);
    for (char c : input)
        bytes.Term.Write(std::string_view(&c, 1));
    EXPECT_EQ(bytes.Out(), whole.Out()) << "byte by byte";
    return whole.Out();
}

// A screen's expected text, a line per row.
inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows)
        s += std::string(r) + '\n';
    return s;
}

} // namespace korvane::testing
