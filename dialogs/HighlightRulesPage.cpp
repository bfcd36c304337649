/*
 * Edits a list of highlight rules as table rows, one rule per row. Each row has check cells for
 * the flags and text cells for the pattern and the two colours. SetRules fills the table, and
 * Rules reads it back, dropping rows it cannot use. Every cell change outside a fill reruns
 * ShowPreview, which applies the readable rules to a terminal view holding fixed sample text.
 * ShowPreview also shows the first pattern error or unreadable colour in a label.
 */
#include "dialogs/HighlightRulesPage.h"

#include "view/TerminalView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvane {

namespace {

QString ColourText(const std::optional<std::uint32_t>& colour) {
    // Six zero-padded lowercase hex digits: 0xff becomes "#0000ff". No colour gives empty text.
    return colour ? QStringLiteral("#%1").arg(*colour, 6, 16, QLatin1Char('0')) : QString();
}

// "#rrggbb", "rrggbb" or empty for none; anything else: false.
bool ReadColour(const QString& text, std::optional<std::uint32_t>& colour) {
    QString hex = text.trimmed();
    // Only one leading '#' is removed.
    if (hex.startsWith(QLatin1Char('#'))) hex.remove(0, 1);
    if (hex.isEmpty()) {
        colour.reset();
        return true;
    }
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // Exactly six digits are required, so a short form like "fff" is refused even though it
    // parses.
    if (!ok || hex.size() != 6) return false;
    colour = value;
    return true;
}

QTableWidgetItem* CheckItem(bool on) {
    auto* item = new QTableWidgetItem;
    // Without ItemIsEditable the cell can be toggled but not edited as text.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

bool Checked(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    // A missing item counts as unchecked.
    return item && item->checkState() == Qt::Checked;
}

QString Text(const QTableWidget& table, int row, int column) {
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text() : QString();
}

} // namespace

const char* const THighlightRulesPage::SampleText =
    "$ make\r\n"
    "cc -c main.c -o main.o\r\n"
    "main.c:12:5: warning: unused variable 'n'\r\n"
    "main.c:40:1: error: expected ';' before '}' token\r\n"
    "make: *** [Makefile:4: main.o] Error 1\r\n"
    "$ ping -c1 192.168.1.20\r\n"
    "64 bytes from 192.168.1.20: icmp_seq=1 ttl=64 time=0.4 ms\r\n"
    "$ ";

THighlightRulesPage::THighlightRulesPage(QWidget* parent) : QWidget(parent) {
    Table = new QTableWidget(0, Columns);
    Table->setObjectName("HighlightRules");
    Table->setHorizontalHeaderLabels(
        {"On", "Regular expression", "Case", "Text", "Background", "Bold", "Underline"});
    Table->horizontalHeader()->setSectionResizeMode(Pattern, QHeaderView::Stretch);
    Table->verticalHeader()->hide();
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setMinimumWidth(560);
    // Skipped while AddRow fills a row, so a half-built row is never previewed.
    connect(Table, &QTableWidget::itemChanged, this, [this] {
        if (!Filling) ShowPreview();
    });

    auto* add = new QPushButton("Add");
    auto* remove = new QPushButton("Remove");
    connect(add, &QPushButton::clicked, this, [this] {
        AddRow(THighlightRule{});
        Table->setCurrentCell(Table->rowCount() - 1, Pattern);
        // The new row's pattern is empty, so Rules skips it until the user types one.
        Table->editItem(Table->item(Table->rowCount() - 1, Pattern));
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Without a current row nothing is removed, but the preview still reruns.
        if (Table->currentRow() >= 0) Table->removeRow(Table->currentRow());
        ShowPreview();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();

    Problem = new QLabel;
    Problem->setObjectName("HighlightProblem");
    Problem->setWordWrap(true);

    Preview = new TTerminalView;
    Preview->setObjectName("HighlightPreview");
    Preview->setFocusPolicy(Qt::NoFocus);
    Preview->SetFont(QStringLiteral("Monospace"), TTerminalView::DefaultFontSize, 1);
    Preview->SetDefaultBg(0);
    Preview->SetDefaultFg(7);
    Preview->ScreenBuffer->Resize(72, 8);
    Preview->Terminal().Write(SampleText);
    // The preview view is told the terminal changed after the sample text is written.
    Preview->TerminalChanged();
    const QSize cell = Preview->CellSize();
    // The view is sized to the 72 by 8 cell buffer plus 4 pixels. Cells of 8 by 16 give 580 by
    // 132.
    Preview->setFixedSize(72 * cell.width() + 4, 8 * cell.height() + 4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table);
    layout->addLayout(buttons);
    layout->addWidget(Problem);
    layout->addWidget(new QLabel("Preview:"));
    layout->addWidget(Preview);
}

void THighlightRulesPage::AddRow(const THighlightRule& rule) {
    // Seven setItem calls would each fire itemChanged. The flag holds off the preview until the
    // row is whole.
    Filling = true;
    const int row = Table->rowCount();
    Table->insertRow(row);
    Table->setItem(row, On, CheckItem(rule.Enabled));
    Table->setItem(row, Pattern, new QTableWidgetItem(QString::fromStdString(rule.Pattern)));
    Table->setItem(row, MatchCase, CheckItem(rule.MatchCase));
    Table->setItem(row, Foreground, new QTableWidgetItem(ColourText(rule.Fg)));
    Table->setItem(row, Background, new QTableWidgetItem(ColourText(rule.Bg)));
    Table->setItem(row, Bold, CheckItem(rule.Bold));
    Table->setItem(row, Underline, CheckItem(rule.Underline));
    Filling = false;
}

void THighlightRulesPage::SetRules(const std::vector<THighlightRule>& rules) {
    Table->setRowCount(0);
    for (const THighlightRule& rule : rules)
        AddRow(rule);
    // One preview after all rows, rather than one per row.
    ShowPreview();
}

std::vector<THighlightRule> THighlightRulesPage::Rules() const {
    std::vector<THighlightRule> rules;
    // At most MaxHighlightRules accepted rules are returned. Skipped rows do not count, and rows
    // past the limit are ignored.
    for (int row = 0; row < Table->rowCount() && rules.size() < MaxHighlightRules; ++row) {
        THighlightRule rule;
        rule.Pattern = Text(*Table, row, Pattern).toStdString();
        rule.Enabled = Checked(*Table, row, On);
        rule.MatchCase = Checked(*Table, row, MatchCase);
        rule.Bold = Checked(*Table, row, Bold);
        rule.Underline = Checked(*Table, row, Underline);
        // Rows with an empty or over-long pattern or an unreadable colour are dropped silently
        // here. ShowPreview reports the colour case.
        if (rule.Pattern.empty() || rule.Pattern.size() > MaxHighlightPattern ||
            !ReadColour(Text(*Table, row, Foreground), rule.Fg) ||
            !ReadColour(Text(*Table, row, Background), rule.Bg))
            continue;
        rules.push_back(std::move(rule));
    }
    return rules;
}

void THighlightRulesPage::ShowPreview() {
    const std::vector<THighlightRule> rules = Rules();
    Preview->SetHighlightRules(rules);
    QString problem;
    const auto& errors = Preview->Highlighter().Errors();
    // Errors are paired with rules by position, and only the first non-empty one is shown.
    for (std::size_t i = 0; i < errors.size() && problem.isEmpty(); ++i)
        if (!errors[i].isEmpty())
            problem =
                QString("\"%1\": %2").arg(QString::fromStdString(rules[i].Pattern), errors[i]);
    // Colours are checked only when no pattern error was found. Rows are numbered from 1 in the
    // message.
    for (int row = 0; row < Table->rowCount() && problem.isEmpty(); ++row) {
        std::optional<std::uint32_t> colour;
        if (!ReadColour(Text(*Table, row, Foreground), colour) ||
            !ReadColour(Text(*Table, row, Background), colour))
            problem = QString("Row %1: a colour is written #rrggbb, or left empty.").arg(row + 1);
    }
    // An empty problem clears the label.
    Problem->setText(problem);
}

} // namespace korvane
