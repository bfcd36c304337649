// Layout pieces shared by the dialogs.
#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <initializer_list>

namespace korvane {

// The row of buttons at the foot of a dialog, right-aligned in the given order.
inline QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

} // namespace korvane
