/*
 * Loads and saves the editor's font and window geometry through an INI file, and turns a
 * window-side setting into a pixel size.
 */
#include "pellinor/EditorSettings.h"

#include "pellinor/IniFile.h"

#include <algorithm>

namespace korvane {

void TEditorSettings::Load(const std::string& path) {
    TIniFile ini;
    ini.Load(path);
    // A face that is present but empty leaves the default face.
    if (auto face = ini.ReadString("Font", "Face"); face && !face->empty()) FontFace = *face;
    // The current value is passed as the fallback, so a key missing from the file keeps whatever
    // the field held before.
    FontSize = ini.ReadInteger("Font", "Size", FontSize);
    FontColor = ini.ReadInteger("Font", "Color", FontColor);
    AppWidth = ini.ReadInteger("Size", "AppWidth", AppWidth);
    AppHeight = ini.ReadInteger("Size", "AppHeight", AppHeight);
    Top = ini.ReadInteger("Position", "Top", Top);
    Left = ini.ReadInteger("Position", "Left", Left);
}

void TEditorSettings::Save(const std::string& path) const {
    TIniFile ini;
    // The file is loaded before writing so that keys of other sections survive the save.
    ini.Load(path);
    ini.WriteString("Font", "Face", FontFace);
    ini.WriteInteger("Font", "Size", FontSize);
    ini.WriteInteger("Font", "Color", FontColor);
    ini.WriteInteger("Size", "AppWidth", AppWidth);
    ini.WriteInteger("Size", "AppHeight", AppHeight);
    ini.WriteInteger("Position", "Top", Top);
    ini.WriteInteger("Position", "Left", Left);
    ini.Save(path);
}

int ResolveWindowExtent(int setting, int screenExtent) {
    // Example: -200 on a 1920-pixel screen gives 1720, while -2000 gives -80 and is raised to 100.
    int extent = setting < 0 ? screenExtent + setting : setting;
    return std::max(extent, kMinimumWindowExtent);
}

} // namespace korvane
