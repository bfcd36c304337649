// A name asked for in one line: a tab's new name, the name a connection is saved under.
#pragma once

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class TFormName : public QDialog {
    Q_OBJECT
public:
    TFormName(const QString& caption, const QString& label, const QString& name,
              QWidget* parent = nullptr);

    // The name typed, as it is; nullopt when cancelled.
    static std::optional<QString> Ask(QWidget* parent, const QString& caption, const QString& label,
                                      const QString& name);

    QLabel* Label_name = nullptr;
    QLineEdit* Edit_name = nullptr;
    QPushButton* BTN_ok = nullptr;
    QPushButton* BTN_cancel = nullptr;
};

} // namespace korvane
