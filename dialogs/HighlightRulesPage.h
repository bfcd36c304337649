// The highlighting rules of the settings (or of one connection), edited in a table with a
// terminal below that shows a sample log drawn with the rules as they are being edited.
#pragma once

#include "config/HighlightRules.h"

#include <QWidget>
#include <vector>

class QLabel;
class QTableWidget;

namespace korvane {

class TTerminalView;

class THighlightRulesPage : public QWidget {
    Q_OBJECT
public:
    explicit THighlightRulesPage(QWidget* parent = nullptr);

    void SetRules(const std::vector<THighlightRule>& rules);
    // Rows with an empty pattern or a colour that does not read are left out.
    std::vector<THighlightRule> Rules() const;

    // The table's columns.
    enum TColumn { On, Pattern, MatchCase, Foreground, Background, Bold, Underline, Columns };
    QTableWidget* Table = nullptr;
    TTerminalView* Preview = nullptr;
    QLabel* Problem = nullptr; // why a pattern does not compile; empty when all do

    // A build log with an error, a warning and addresses, as the preview shows it.
    static const char* const SampleText;

private:
    void AddRow(const THighlightRule& rule);
    void ShowPreview();
    bool Filling = false;
};

} // namespace korvane
