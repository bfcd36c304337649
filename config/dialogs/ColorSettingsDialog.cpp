/*
 * Builds a dialog of sixteen colour swatches in two rows, normal then fade. Their order in
 * Swatches is the order of the colour array that SetColors loads and Colors reads back. Every
 * swatch sends its click to the same handler, which asks for a new colour and recolours only that
 * swatch. The caller sees the edits only by reading Colors.
 */
#include "config/dialogs/ColorSettingsDialog.h"

#include "ui/ColorSwatch.h"
#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TFormColorSettings::TFormColorSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Color Settings");
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Normal colors:"), 0, 0);
    grid->addWidget(new QLabel("Fade colors:"), 1, 0);
    // Index i picks the grid cell and the name: i = 11 gives row 1, column 4 and the name sh_f3.
    for (int i = 0; i < 16; ++i) {
        auto* swatch = new TColorSwatch(i % 8, this);
        swatch->setObjectName(QString(i < 8 ? "sh_c%1" : "sh_f%1").arg(i % 8));
        Swatches[i] = swatch;
        grid->addWidget(swatch, i / 8, 1 + i % 8);
        connect(swatch, &TColorSwatch::MouseUp, this, &TFormColorSettings::sh_c0MouseUp);
    }
    Button1 = new QPushButton("OK");
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("(click color-box to edit)"));
    layout->addLayout(ButtonRow({Button1, Button2}));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormColorSettings::SetColors(const TSixteenColors& colors) {
    for (int i = 0; i < 16; ++i)
        Swatches[i]->SetColor(colors[i]);
}

TSixteenColors TFormColorSettings::Colors() const {
    TSixteenColors colors{};
    for (int i = 0; i < 16; ++i)
        colors[i] = Swatches[i]->Color();
    return colors;
}

// The clicked swatch comes in as the argument, so one handler serves all sixteen; a cancelled
// colour prompt leaves the swatch as it was.
void TFormColorSettings::sh_c0MouseUp(TColorSwatch* swatch) {
    if (auto chosen = TPrompts::Color(this, ToQColor(swatch->Color())))
        swatch->SetColor(FromQColor(*chosen));
}

} // namespace korvane
