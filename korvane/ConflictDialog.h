// The question asked when a transferred name already exists at the target:
// Overwrite, Skip, Rename or Cancel, with "Apply to all" for the rest of the transfer.
#pragma once

#include "engine/TransferJob.h"

#include <QDialog>

class QCheckBox;
class QLabel;

namespace korvane {

class TConflictDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConflictDialog(QWidget* parent);

    // Asks through TPrompts::Exec; closing the dialog answers Cancel.
    TConflictChoice Ask(const TConflictQuestion& question);

    QLabel* Text;
    QCheckBox* ApplyToAll;

private:
    TConflictAnswer Answer = TConflictAnswer::Cancel;
};

} // namespace korvane
