// "Color Settings": edits the eight normal, eight fade and eight bright terminal colours,
// and offers ready-made sets.
#pragma once

#include "config/UserConfiguration.h"

#include <QDialog>
#include <array>
#include <optional>
#include <utility>

class QPushButton;

namespace korvane {

class TColorSwatch;

// The eight normal colours, the eight fade colours, then the eight bright colours.
using TTerminalColors = std::array<TColor, 24>;

class TFormColorSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormColorSettings(QWidget* parent = nullptr);

    // Also forgets a preset's background and foreground.
    void SetColors(const TTerminalColors& colors);
    TTerminalColors Colors() const;
    // The background and foreground indices of the last preset chosen since SetColors.
    std::optional<std::pair<int, int>> PresetDefaults() const { return ChosenDefaults; }

    // Asks for a new colour for the swatch; nothing else changes before "OK".
    void sh_c0MouseUp(TColorSwatch* swatch);
    // Fills the swatches from the preset of that index in ColorPresets().
    void ApplyPreset(std::size_t index);

    std::array<TColorSwatch*, 24> Swatches{};    // sh_c0..sh_c7, sh_f0..sh_f7, sh_b0..sh_b7
    std::array<QPushButton*, 2> PresetButtons{}; // "Dark", "Light"
    QPushButton* Button1 = nullptr;              // "OK"
    QPushButton* Button2 = nullptr;              // "Cancel"

private:
    std::optional<std::pair<int, int>> ChosenDefaults;
};

} // namespace korvane
