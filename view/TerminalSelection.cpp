/*
 * Implements the selection held in the buffer's four selection fields: a range from start to end,
 * end excluded, in virtual rows where negative rows are scrollback. It also builds the text taken
 * from that selection. The setters order the two corners. The copy functions walk the rows on view
 * from topRow, append the selected cells through AppendCellChar and end each row with a callback
 * of their own. AllRowsText takes every row, whatever is selected.
 */
#include "view/TerminalSelection.h"

#include "terminal/Buffer.h"

#include <QChar>
#include <algorithm>

namespace korvane {

bool IsSelected(const TScreenBuffer& b, int col, int row) {
    const int sc = b.SelStartCol, sr = b.SelStartRow, ec = b.SelEndCol, er = b.SelEndRow;
    // Rows strictly between start and end are wholly selected. For a start of (5, 2) and an end of
    // (3, 4), row 3 is all selected, row 2 from column 5 on, and row 4 in columns 0 to 2.
    if (sr < row && row < er) return true;
    if (sr != er) return (row == sr && col >= sc) || (row == er && col < ec);
    return row == sr && sc <= col && col < ec;
}

bool SelectionEmpty(const TScreenBuffer& b) {
    return b.SelStartCol == b.SelEndCol && b.SelStartRow == b.SelEndRow;
}

void SetSelection(TScreenBuffer& b, TCellPos start, TCellPos end) {
    b.SelStartCol = start.Col;
    b.SelStartRow = start.Row;
    b.SelEndCol = end.Col;
    b.SelEndRow = end.Row;
}

void ExtendSelection(TScreenBuffer& b, TCellPos anchor, TCellPos pointer) {
    // When pointer and anchor are the same cell, the test is false and both corners become that
    // cell, which is an empty selection.
    const bool forwards =
        pointer.Row > anchor.Row || (pointer.Row == anchor.Row && pointer.Col > anchor.Col);
    if (forwards)
        SetSelection(b, anchor, pointer);
    else
        SetSelection(b, pointer, anchor);
}

void SelectAll(TScreenBuffer& b) {
    // The end row is the scroll bar's maximum, one past the screen's last row and more.
    SetSelection(b, {0, -b.ScrollBackCount()}, {b.Columns, b.Rows + 1});
}

namespace {

// A cluster counts by its base character.
bool IsWordCell(TCellChar ch, const TGraphemePool* clusters) {
    const char32_t c = ShownChar(ch, clusters);
    // A never-written cell is never part of a word.
    if (c == 0) return false;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Punctuation_Connector: // "_"
        return true;
    default:
        return false;
    }
}

} // namespace

bool SelectWordAt(TScreenBuffer& b, TCellPos cell, const TGraphemePool* clusters) {
    // Cells outside the scrollback and screen are rejected before any line is indexed.
    if (cell.Row < -b.ScrollBackCount() || cell.Row >= b.Rows || cell.Col < 0 ||
        cell.Col >= b.Columns)
        return false;
    const auto& cells = b.GetLine(cell.Row).Cells;
    const auto word = [&](int col) {
        const TCellChar ch = cells[static_cast<std::size_t>(col)].Ch;
        // A tail belongs to a word exactly when the head before it does.
        return ch == WideTailChar
                   ? col > 0 && IsWordCell(cells[static_cast<std::size_t>(col - 1)].Ch, clusters)
                   : IsWordCell(ch, clusters);
    };
    if (!word(cell.Col)) return false;
    // The end is exclusive: clicking column 4 of "ab cd" grows first back to 3 and end up to 5,
    // which selects "cd".
    int first = cell.Col, end = cell.Col + 1;
    while (first > 0 && word(first - 1))
        --first;
    while (end < b.Columns && word(end))
        ++end;
    SetSelection(b, {first, cell.Row}, {end, cell.Row});
    return true;
}

void AppendCellChar(QString& text, unsigned ch, const TGraphemePool* clusters) {
    if (ch <= 0xFF) {
        // Code points up to 0xFF map directly to Latin-1 UTF-16 units. 0 is the never-written cell
        // and adds nothing.
        if (ch != 0) text += QChar(static_cast<char16_t>(ch)); // Latin-1 is the first 256
        return;
    }
    // Larger values, such as clusters and characters beyond Latin-1, are expanded by CellCodes.
    const std::u32string_view codes = CellCodes(ch, clusters);
    text += QString::fromUcs4(codes.data(), static_cast<qsizetype>(codes.size()));
}

namespace {

// Appends the selected, written cells of one row.
void AppendSelectedCells(const TScreenBuffer& b, int row, QString& text,
                         const TGraphemePool* clusters) {
    const auto& cells = b.GetLine(row).Cells;
    for (int col = 0; col < b.Columns; ++col)
        if (IsSelected(b, col, row)) AppendCellChar(text, cells[col].Ch, clusters);
}

bool EndsRow(const TScreenBuffer& b, int row) {
    // True for every row of a multi-row selection except its last, so the copied text has no line
    // break after the final row and a single-row selection has none at all.
    return b.SelStartRow != b.SelEndRow && b.SelStartRow <= row && row < b.SelEndRow;
}

template <typename RowEnd>
QString CopyRowsOnView(const TScreenBuffer& b, int topRow, const TGraphemePool* clusters,
                       RowEnd rowEnd) {
    QString text;
    // The view's top may lie above the oldest line that still exists.
    const int first = std::max(topRow, -b.ScrollBackCount());
    // Stops at whichever comes first, the view's last row or the screen's last row.
    for (int row = first; row < topRow + b.Rows && row < b.Rows; ++row) {
        AppendSelectedCells(b, row, text, clusters);
        rowEnd(row, text);
    }
    return text;
}

} // namespace

QString CopyOnReleaseText(const TScreenBuffer& b, int topRow, const TGraphemePool* clusters) {
    return CopyRowsOnView(b, topRow, clusters, [&b](int row, QString& text) {
        if (EndsRow(b, row)) text += QStringLiteral("\r\n");
    });
}

QString CopyCommandText(const TScreenBuffer& b, int topRow, const TGraphemePool* clusters) {
    return CopyRowsOnView(b, topRow, clusters, [&b](int row, QString& text) {
        // Only the row just appended can end in blanks here, because every earlier row either
        // ended with CR or was the last one.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        if (EndsRow(b, row)) text += QLatin1Char('\r');
    });
}

QString AllRowsText(const TScreenBuffer& b, const TGraphemePool* clusters) {
    QString text;
    for (int row = -b.ScrollBackCount(); row < b.Rows; ++row) {
        const auto& cells = b.GetLine(row).Cells;
        for (int col = 0; col < b.Columns; ++col)
            AppendCellChar(text, cells[col].Ch, clusters);
        // Trailing blanks are removed before the LF, so each line ends at its last non-blank
        // character.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        text += QLatin1Char('\n');
    }
    // Several empty lines at the bottom collapse to a single final LF.
    while (text.endsWith(QLatin1String("\n\n")))
        text.chop(1);
    // A buffer with nothing written gives empty text, not a lone LF.
    if (text == QLatin1String("\n")) text.clear();
    return text;
}

} // namespace korvane
