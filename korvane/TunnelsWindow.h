// The port forwards of one tab's open connection: what each does, refreshed every second
// while shown, and adding or closing one. Changes hold for this connection only; the saved
// connection keeps its own list.
#pragma once

#include "engine/ForwardRule.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace korvane {

class TTerminalSession;

class TTunnelsWindow : public QDialog {
    Q_OBJECT
public:
    // session: the tab's, which outlives this window (it is the tab's child).
    TTunnelsWindow(TTerminalSession& session, const QString& tabName, QWidget* parent);

    // The fields as one forward; false with the reason shown.
    bool ReadForward(TForwardRule& spec);
    void Refresh();

    QTableWidget* Table;
    QComboBox* Kind;
    QLineEdit* Listen;
    QLineEdit* Destination;
    QPushButton* AddButton;
    QPushButton* CloseButton;
    QLabel* Message;

private:
    void AddClicked();
    void CloseClicked();

    TTerminalSession& Session;
    QTimer Ticker;
};

} // namespace korvane
