/*
 * Builds a dialog of twenty-four colour swatches. They are shown as rows normal, bright, fade but
 * stored in Swatches as normal, fade, bright, the order of the array that SetColors loads and
 * Colors reads back. Each swatch click goes to one handler that recolours only that swatch. Preset
 * buttons fill every swatch from a preset and remember its background and foreground indices until
 * SetColors clears them.
 */
#include "dialogs/ColorSettingsDialog.h"

#include "config/ColorPresets.h"
#include "ui/ColorSwatch.h"
#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Offsets of each group of eight within Swatches and within the colour array.
constexpr int Normal = 0, Fade = 8, Bright = 16;

} // namespace

TFormColorSettings::TFormColorSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Color Settings");
    auto* grid = new QGridLayout;
    // Shown normal, bright, fade: the bright ones belong beside the normal ones.
    const struct {
        const char* Label;
        const char* Name;
        int First;
    } rows[] = {{"Normal colors:", "sh_c%1", Normal},
                {"Bright colors (xterm):", "sh_b%1", Bright},
                {"Fade colors:", "sh_f%1", Fade}};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(rows[row].Label), row, 0);
        for (int i = 0; i < 8; ++i) {
            auto* swatch = new TColorSwatch(i, this);
            swatch->setObjectName(QString(rows[row].Name).arg(i));
            // The row's First offset, not its display row, places the swatch in Swatches: in the
            // bright row (display row 1), i = 2 lands in Swatches[18], named sh_b2, in grid column
            // 3.
            Swatches[rows[row].First + i] = swatch;
            grid->addWidget(swatch, row, 1 + i);
            connect(swatch, &TColorSwatch::MouseUp, this, &TFormColorSettings::sh_c0MouseUp);
        }
    }
    auto* presets = new QHBoxLayout;
    presets->addWidget(new QLabel("Presets:"));
    for (std::size_t i = 0; i < PresetButtons.size(); ++i) {
        PresetButtons[i] = new QPushButton(
            QString::fromUtf8(ColorPresets()[i].Name.data(), ColorPresets()[i].Name.size()));
        presets->addWidget(PresetButtons[i]);
        // Each button captures its own index; ApplyPreset checks it against ColorPresets() again.
        connect(PresetButtons[i], &QPushButton::clicked, this, [this, i] { ApplyPreset(i); });
    }
    presets->addStretch(1);
    Button1 = new QPushButton("OK");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("(click color-box to edit)"));
    layout->addLayout(presets);
    layout->addLayout(ButtonRow({Button1, Button2}));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormColorSettings::SetColors(const TTerminalColors& colors) {
    for (std::size_t i = 0; i < Swatches.size(); ++i)
        Swatches[i]->SetColor(colors[i]);
    ChosenDefaults.reset();
}

TTerminalColors TFormColorSettings::Colors() const {
    TTerminalColors colors{};
    for (std::size_t i = 0; i < Swatches.size(); ++i)
        colors[i] = Swatches[i]->Color();
    return colors;
}

void TFormColorSettings::sh_c0MouseUp(TColorSwatch* swatch) {
    if (auto chosen = TPrompts::Color(this, ToQColor(swatch->Color())))
        swatch->SetColor(FromQColor(*chosen));
}

void TFormColorSettings::ApplyPreset(std::size_t index) {
    if (index >= ColorPresets().size()) return;
    const TColorPreset& p = ColorPresets()[index];
    for (int i = 0; i < 8; ++i) {
        Swatches[Normal + i]->SetColor(p.Colors[i]);
        Swatches[Fade + i]->SetColor(p.Colors_fade[i]);
        Swatches[Bright + i]->SetColor(p.Colors_bright[i]);
    }
    // Kept as a plain pair of ints for PresetDefaults; it lasts until another preset is applied or
    // SetColors runs.
    ChosenDefaults = std::pair(int(p.BackgroundColor), int(p.ForegroundColor));
}

} // namespace korvane
