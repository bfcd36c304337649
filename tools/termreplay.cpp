// termreplay: feeds a byte stream to the terminal core and prints the final screen, so
// anyone can see what the terminal makes of a stream.
#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

using namespace korvane;

namespace {

constexpr std::size_t ReadBlock = 1 << 16;
constexpr int MaxChunk = 1 << 24; // one read of 16 MiB is plenty for any chunking test

const char* const Usage =
    "usage: termreplay [--cols N] [--rows N] [--chunk N] [--type vt100|xterm-256color] "
    "[--scrollback] [--attrs] [--cursor] [FILE]\n"
    "Feeds FILE (or standard input) to the terminal and prints the final screen.\n";

struct TOptions {
    int Columns = TScreenBuffer::DefaultColumns;
    int Rows = TScreenBuffer::DefaultRows;
    int Chunk = 4096;
    bool Scrollback = false;
    bool Attrs = false;
    bool Cursor = false;
    TTerminalType Type = TTerminalType::VT100;
    std::string File;
};

// Accepts the text only if all of it is one decimal number within low..high. With "12x" or "0" for
// a low of 1, the function returns false and leaves value untouched.
bool ParseNumber(std::string_view text, int low, int high, int& value) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

// Returns an error message, or an empty string.
std::string ParseArgs(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        int* number = a == "--cols"    ? &o.Columns
                      : a == "--rows"  ? &o.Rows
                      : a == "--chunk" ? &o.Chunk
                                       : nullptr;
        if (number) {
            // Chunk sizes may go up to MaxChunk, while columns and rows are bounded by the
            // buffer's maximum size.
            const int high = number == &o.Chunk ? MaxChunk : TScreenBuffer::MaxSize;
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], 1, high, *number)) {
                return std::string(a) + " needs a number from 1 to " + std::to_string(high);
            }
            ++i;
        } else if (a == "--type") {
            const std::string_view name = i + 1 < argc ? argv[i + 1] : "";
            if (name != TerminalTypeName(TTerminalType::VT100) &&
                name != TerminalTypeName(TTerminalType::Xterm256Color))
                return "--type needs vt100 or xterm-256color";
            o.Type = TerminalTypeFromIndex(name == "vt100" ? 0 : 1);
            ++i;
        } else if (a == "--scrollback") {
            o.Scrollback = true;
        } else if (a == "--attrs") {
            o.Attrs = true;
        } else if (a == "--cursor") {
            o.Cursor = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + std::string(a);
        } else if (!o.File.empty()) {
            return "only one FILE may be given";
        } else {
            o.File = a;
        }
    }
    return {};
}

std::string ReadAll(std::istream& in) {
    std::string data;
    std::vector<char> block(ReadBlock);
    // The last read usually fails because it is short, but gcount still holds the bytes it got, so
    // they are appended before the loop stops on a read that returns nothing.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        data.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    return data;
}

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    // Exit code 2 means bad arguments; exit code 1 means the file could not be opened or the
    // output could not be written.
    if (const std::string error = ParseArgs(argc, argv, o); !error.empty()) {
        std::cerr << "termreplay: " << error << '\n' << Usage;
        return 2;
    }

    std::string data;
    if (o.File.empty() || o.File == "-") {
        data = ReadAll(std::cin);
    } else {
        std::ifstream in(o.File, std::ios::binary);
        if (!in) {
            std::cerr << "termreplay: cannot open " << o.File << '\n';
            return 1;
        }
        data = ReadAll(in);
    }

    TTerminal term;
    term.SetType(o.Type);
    term.Resize(o.Columns, o.Rows);
    // Feeds the data in pieces of Chunk bytes each. substr clamps the last piece, so with 10 bytes
    // and a chunk of 4 the writes are 4, 4 and 2 bytes.
    for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(o.Chunk))
        term.Write(std::string_view(data).substr(at, static_cast<std::size_t>(o.Chunk)));

    // Finish runs once, after the last piece has been written and before the screen is read for
    // the dump.
    term.Finish();
    std::cout << DumpText(term.Screen(), o.Scrollback, o.Attrs, o.Cursor, &term.Clusters());
    return std::cout.good() ? 0 : 1;
}
