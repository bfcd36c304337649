/*
 * Shows a non-modal dialog listing the port forwards of one terminal session, where the user can
 * add or close one. A one-second timer calls Refresh, which rereads Session.ForwardStatus and
 * rewrites the table in place. Refresh keeps each forward's id in the Kind cell's UserRole data so
 * the selection and Close can find the forward again. Add builds a forward from the kind box and
 * the two fields through ReadForward and hands it to Session.AddForward. Close passes the selected
 * row's id to Session.CloseForward. Results and errors of both go to the Message label.
 */
#include "korvane/TunnelsWindow.h"

#include "engine/EngineErrors.h"
#include "session/TerminalSession.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The column order matches the header labels and the cells array in Refresh.
enum TColumn { ColKind, ColListen, ColDestination, ColState, ColConnections, ColIn, ColOut };

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString KindName(TForwardRule::TKind kind) {
    switch (kind) {
    case TForwardRule::Local:
        return "Local";
    case TForwardRule::Remote:
        return "Remote";
    case TForwardRule::Dynamic:
        return "Dynamic";
    }
    return {};
}

// What was asked for, while nothing is bound.
QString Asked(const TForwardRule& spec) {
    const std::string address = spec.BindAddress.empty() ? "" : spec.BindAddress + ":";
    return Text(address + std::to_string(spec.BindPort));
}

} // namespace

TTunnelsWindow::TTunnelsWindow(TTerminalSession& session, const QString& tabName, QWidget* parent)
    : QDialog(parent), Session(session) {
    setWindowTitle("Tunnels - " + tabName);
    // Closing the dialog deletes it, and its Ticker member goes with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    Table = new QTableWidget(0, 7, this);
    Table->setHorizontalHeaderLabels(
        {"Kind", "Listen", "Destination", "State", "Connections", "Bytes in", "Bytes out"});
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setStretchLastSection(true);

    Kind = new QComboBox(this);
    // Each item's data is a QChar made from the enum value, which ReadForward turns back into the
    // kind.
    Kind->addItem("Local", QChar(TForwardRule::Local));
    Kind->addItem("Remote", QChar(TForwardRule::Remote));
    Kind->addItem("Dynamic", QChar(TForwardRule::Dynamic));
    Listen = new QLineEdit(this);
    Listen->setPlaceholderText("[address:]port");
    Destination = new QLineEdit(this);
    Destination->setPlaceholderText("host:port");
    AddButton = new QPushButton("Add...", this);
    CloseButton = new QPushButton("Close", this);
    Message = new QLabel(this);
    Message->setWordWrap(true);

    auto* add = new QHBoxLayout;
    add->addWidget(Kind);
    add->addWidget(Listen, 1);
    add->addWidget(new QLabel("->", this));
    add->addWidget(Destination, 2);
    add->addWidget(AddButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Message, 1);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table, 1);
    layout->addLayout(add);
    layout->addLayout(buttons);
    resize(720, 320);

    // A dynamic forward has no destination: the SOCKS client names one per connection.
    connect(Kind, &QComboBox::currentIndexChanged, this, [this] {
        Destination->setEnabled(Kind->currentData().toChar() != QChar(TForwardRule::Dynamic));
    });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddClicked(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseClicked(); });
    connect(Table, &QTableWidget::itemSelectionChanged, this,
            [this] { CloseButton->setEnabled(!Table->selectedItems().isEmpty()); });
    connect(&Ticker, &QTimer::timeout, this, [this] { Refresh(); });
    Ticker.start(1000);
    // Close starts disabled because nothing is selected yet. The immediate Refresh fills the table
    // without waiting for the first tick.
    CloseButton->setEnabled(false);
    Refresh();
}

bool TTunnelsWindow::ReadForward(TForwardRule& spec) {
    const auto kind = static_cast<TForwardRule::TKind>(Kind->currentData().toChar().toLatin1());
    std::string text = Listen->text().trimmed().toStdString();
    // Listen and Destination are joined with ":" into one text for ParseForward, so "8080" and
    // "db:5432" become "8080:db:5432". A dynamic forward parses the listen part alone.
    if (kind != TForwardRule::Dynamic) text += ":" + Destination->text().trimmed().toStdString();
    std::string error;
    // On failure the reason is shown and false tells AddClicked to leave spec unused.
    if (!ParseForward(kind, text, spec, error)) {
        Message->setText("Not added: " + Text(error));
        return false;
    }
    return true;
}

void TTunnelsWindow::AddClicked() {
    TForwardRule spec;
    if (!ReadForward(spec)) return;
    try {
        Session.AddForward(spec);
    } catch (const TEngineError& e) {
        Message->setText("Not added: " + Text(e.what()));
        return;
    }
    // Whether it listens shows in its row; a failure also in the tab's status.
    Message->setText("Added " + Text(ForwardLabel(spec)));
    // The fields are cleared only after the session accepted the forward.
    Listen->clear();
    Destination->clear();
}

void TTunnelsWindow::CloseClicked() {
    const QList<QTableWidgetItem*> selected = Table->selectedItems();
    if (selected.isEmpty()) return;
    // The id comes from the Kind cell's UserRole data set by Refresh, not from the row index,
    // because rows are rewritten every second.
    const int id = Table->item(selected.first()->row(), ColKind)->data(Qt::UserRole).toInt();
    try {
        // The table is not changed here; the next tick shows the forward gone or still listed.
        Session.CloseForward(id);
        Message->setText("Closed");
    } catch (const TEngineError& e) {
        Message->setText(Text(e.what()));
    }
}

void TTunnelsWindow::Refresh() {
    const std::vector<TForwardStatus> forwards = Session.ForwardStatus();
    int selectedId = -1;
    // The selected forward's id is remembered before the rows are rewritten, so it can be selected
    // again wherever it lands.
    if (const auto selected = Table->selectedItems(); !selected.isEmpty())
        selectedId = Table->item(selected.first()->row(), ColKind)->data(Qt::UserRole).toInt();
    // setRowCount drops surplus rows or adds empty ones; the loop creates any missing items.
    Table->setRowCount(static_cast<int>(forwards.size()));
    for (int row = 0; row < static_cast<int>(forwards.size()); ++row) {
        const TForwardStatus& f = forwards[static_cast<size_t>(row)];
        const QString destination = f.Spec.Kind == TForwardRule::Dynamic
                                        ? QString("SOCKS")
                                        : Text(f.Spec.Host + ":" + std::to_string(f.Spec.HostPort));
        // Listen shows the bound address once there is one, else what was asked for. State shows
        // the error text, or "Listening" when there is none.
        const QString cells[] = {KindName(f.Spec.Kind),
                                 f.Listening.empty() ? Asked(f.Spec) : Text(f.Listening),
                                 destination,
                                 f.Error.empty() ? QString("Listening") : Text(f.Error),
                                 QString::number(f.Connections),
                                 QString::number(f.BytesIn),
                                 QString::number(f.BytesOut)};
        for (int column = 0; column < 7; ++column) {
            QTableWidgetItem* item = Table->item(row, column);
            if (!item) Table->setItem(row, column, item = new QTableWidgetItem);
            // A cell's text is set only when it changed, so the per-second refresh leaves
            // unchanged cells alone.
            if (item->text() != cells[column]) item->setText(cells[column]);
        }
        Table->item(row, ColKind)->setData(Qt::UserRole, f.Id);
        // The row holding the remembered id is selected again, at whatever position it now has.
        if (f.Id == selectedId) Table->selectRow(row);
    }
    // When the remembered forward is no longer selected after the rewrite, Close is turned off.
    if (selectedId >= 0 && Table->selectedItems().isEmpty()) CloseButton->setEnabled(false);
}

} // namespace korvane
