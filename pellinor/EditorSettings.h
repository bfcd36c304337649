// The editor's settings file pellinor.ini: font and window geometry.
#pragma once

#include <string>

namespace korvane {

struct TEditorSettings {
    std::string FontFace = "Courier New";
    int FontSize = -14;   // negative: character height in pixels; positive: cell height
    int FontColor = 0;    // 0x00BBGGRR, 0 is black
    int AppWidth = -200;  // negative: the screen's width plus this value
    int AppHeight = -200; // negative: the screen's height plus this value
    int Top = 50;
    int Left = 150;

    // A missing file or key keeps the default of that value. Throws TFileError
    // only when an existing file cannot be read.
    void Load(const std::string& path);
    // Writes every value; keys of other sections in the file are kept. Throws TFileError.
    void Save(const std::string& path) const;
};

inline constexpr const char* kEditorSettingsFile = "pellinor.ini";

// Smallest window side; a large negative setting must not leave no window.
inline constexpr int kMinimumWindowExtent = 100;

// A window side from its setting: a negative value counts back from the screen's side.
int ResolveWindowExtent(int setting, int screenExtent);

} // namespace korvane
