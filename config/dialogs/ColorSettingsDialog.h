// "Color Settings": edits the eight normal and eight fade terminal colours.
#pragma once

#include "config/UserConfiguration.h"

#include <QDialog>
#include <array>

class QPushButton;

namespace korvane {

class TColorSwatch;

// The eight normal colours followed by the eight fade colours.
using TSixteenColors = std::array<TColor, 16>;

class TFormColorSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormColorSettings(QWidget* parent = nullptr);

    void SetColors(const TSixteenColors& colors);
    TSixteenColors Colors() const;

    // Asks for a new colour for the swatch; nothing else changes before "OK".
    void sh_c0MouseUp(TColorSwatch* swatch);

    std::array<TColorSwatch*, 16> Swatches{}; // sh_c0..sh_c7, then sh_f0..sh_f7
    QPushButton* Button1 = nullptr;           // "OK"
    QPushButton* Button2 = nullptr;           // "Cancel"
};

} // namespace korvane
