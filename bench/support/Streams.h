// Generated terminal output that the benchmarks feed: words, a build log, colour listings.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace korvane::bench {

inline std::string Word(std::mt19937& random) {
    std::string w(std::uniform_int_distribution<int>(2, 9)(random), 'a');
    for (char& c : w)
        c = static_cast<char>('a' + random() % 26);
    return w;
}

// Lines of random words, 20 to 80 columns: text that packs poorly.
inline std::string PlainText(std::size_t bytes) {
    std::mt19937 random(1);
    std::string s;
    while (s.size() < bytes) {
        const std::size_t width = 20 + random() % 60;
        std::string line;
        while (line.size() < width)
            line += Word(random) + ' ';
        s += line + "\r\n";
    }
    return s;
}

// Names wrapped in colour sequences, as ls --color prints them.
inline std::string SgrDense(std::size_t bytes) {
    static const char* const colours[] = {"01;34", "01;32", "01;36", "01;31", "00", "40;33;01"};
    std::mt19937 random(2);
    std::string s;
    while (s.size() < bytes) {
        for (int entry = 0; entry < 6; ++entry) {
            s += std::string("\x1b[0m\x1b[") + colours[random() % 6] + 'm' + Word(random) +
                 "\x1b[0m  ";
        }
        s += "\r\n";
    }
    return s;
}

// Rows of 80 cells each in a 24-bit foreground and background of its own: a gradient or
// an image drawn in half blocks.
inline std::string ColourPerCell(std::size_t bytes) {
    std::mt19937 random(3);
    const auto rgb = [&random] {
        return std::to_string(random() % 256) + ';' + std::to_string(random() % 256) + ';' +
               std::to_string(random() % 256);
    };
    std::string s;
    while (s.size() < bytes) {
        for (int cell = 0; cell < 80; ++cell)
            s += "\x1b[38;2;" + rgb() + "m\x1b[48;2;" + rgb() + 'm' +
                 static_cast<char>('!' + random() % 94);
        s += "\x1b[0m\r\n";
    }
    return s;
}

// What a make of a mid-sized C++ project prints: progress lines, compiler command lines
// longer than the screen is wide, now and then a warning with its source line.
inline std::string BuildLog(std::size_t bytes) {
    static const char* const folders[] = {"terminal", "engine",  "session",  "config",
                                          "ui",       "korvane", "pellinor", "snippets"};
    static const char* const warnings[] = {
        "unused variable 'n' [-Wunused-variable]",
        "comparison of integer expressions of different signedness [-Wsign-compare]",
        "'this' pointer is null [-Wnonnull]"};
    std::mt19937 random(5);
    std::string s;
    for (int step = 0; s.size() < bytes; ++step) {
        const std::string folder = folders[random() % std::size(folders)];
        const std::string file = Word(random) + (random() % 2 ? "Dispatch" : "View") + ".cpp";
        s += "[" + std::to_string(step / 40 % 100) + "%] Building CXX object " + folder +
             "/CMakeFiles/korvane_" + folder + ".dir/" + file + ".o\r\n";
        if (random() % 3 == 0)
            s += "/usr/bin/c++ -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -I/home/build/src "
                 "-isystem /usr/include/x86_64-linux-gnu/qt6 -O2 -g -DNDEBUG -std=gnu++20 "
                 "-fPIC -MD -MT " +
                 folder + "/" + file + ".o -MF " + folder + "/" + file + ".o.d -o " + folder + "/" +
                 file + ".o -c /home/build/src/" + folder + "/" + file + "\r\n";
        if (random() % 25 == 0) {
            const std::string line = std::to_string(20 + random() % 900);
            s += "/home/build/src/" + folder + "/" + file + ":" + line + ":" +
                 std::to_string(1 + random() % 60) +
                 ": warning: " + warnings[random() % std::size(warnings)] + "\r\n  " + line +
                 " |     const int n = Count(" + Word(random) + ");\r\n      |               ^\r\n";
        }
    }
    return s;
}

} // namespace korvane::bench
