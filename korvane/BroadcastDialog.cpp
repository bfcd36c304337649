/*
 * Builds the checklist dialog from its entries, keeps its All box in step with the items, and
 * reads the checked panel indices back. Each item carries its panel Index in Qt::UserRole, which
 * Chosen collects in list order. Ask runs the dialog through TPrompts::Exec and returns nothing
 * unless it is accepted.
 */
#include "korvane/BroadcastDialog.h"

#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace korvane {

TBroadcastDialog::TBroadcastDialog(const std::vector<TEntry>& entries, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Broadcast input");
    auto* label = new QLabel("What is typed into one of these panes goes to all of them:");
    All = new QCheckBox("All");
    List = new QListWidget;
    for (const TEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.Text, List);
        // The index rides in the item's user role, so the shown text does not need to identify the
        // panel.
        item->setData(Qt::UserRole, entry.Index);
        // Items can be checked but not selected.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
    }
    // All counts as checked only when every item is checked and there is at least one item, so an
    // empty list leaves it unchecked.
    auto allChecked = [this] {
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->checkState() != Qt::Checked) return false;
        return List->count() > 0;
    };
    All->setChecked(allChecked());
    // This uses clicked rather than toggled: setChecked from the item handler below does not emit
    // clicked, so that handler cannot re-check every item.
    connect(All, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < List->count(); ++i)
            List->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    // Every item change, including those the All handler makes, recomputes All.
    connect(List, &QListWidget::itemChanged, this,
            [this, allChecked] { All->setChecked(allChecked()); });
    BTN_ok = new QPushButton("OK");
    BTN_ok->setDefault(true);
    BTN_cancel = new QPushButton("Cancel");
    connect(BTN_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(BTN_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(All);
    layout->addWidget(List);
    layout->addLayout(ButtonRow({BTN_ok, BTN_cancel}));
}

std::vector<int> TBroadcastDialog::Chosen() const {
    std::vector<int> chosen;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            chosen.push_back(List->item(i)->data(Qt::UserRole).toInt());
    return chosen;
}

std::optional<std::vector<int>> TBroadcastDialog::Ask(QWidget* parent,
                                                      const std::vector<TEntry>& entries) {
    TBroadcastDialog dialog(entries, parent);
    // Cancelling or closing gives nullopt. OK gives the checked indices, which may be an empty
    // list.
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

} // namespace korvane
