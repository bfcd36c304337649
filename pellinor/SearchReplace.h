// Search and replace in the editor: the search state that outlives the
// dialogs, and the driver that turns it into one search of the editor.
#pragma once

#include <QString>

class QWidget;
class QsciScintilla;

namespace korvane {

// Kept for the whole run, never saved.
struct TSearchState {
    bool SearchBackwards = false;
    bool SearchCaseSensitive = false;
    bool SearchFromCaret = false;
    bool SearchSelectedOnly = false;
    bool SearchWholeWords = false;
    bool SearchRegex = false;
    QString LastSearchText;
    QString SearchHistory; // newest first, CR LF between entries
    QString LastReplaceText;
    QString ReplaceHistory;
};

// Entries kept in a search or replace history.
inline constexpr int kSearchHistoryLimit = 10;

class TSynSearchReplace {
public:
    TSynSearchReplace(QsciScintilla& editor, QWidget* owner);

    // Ctrl+F: a search from the caret once the dialog is confirmed.
    void Search();
    void SearchNext() {
        RunSearch(false, false);
        ContinueFromCaret = true;
    }
    void SearchPrevious() {
        RunSearch(false, true);
        ContinueFromCaret = true;
    }
    void Replace() { ShowSearchDialog(true); }

    void ShowSearchDialog(bool replace);
    // Searches, or replaces every occurrence in the scope when replace is true.
    // Returns the number of occurrences found; 0 says "Text not found".
    int RunSearch(bool replace, bool backwards);

    TSearchState State;
    bool ContinueFromCaret = false; // false: the next search covers the whole scope

private:
    struct TRange {
        long Start, End;
    };
    int SearchFlags() const;
    QByteArray Encoded(const QString& text) const;
    bool FindIn(long from, long to, const QByteArray& what, TRange& found) const;
    int ReplaceAll(long from, long to, const QByteArray& what, const QByteArray& with);
    void ReportNotFound(bool backwards);

    QsciScintilla& Editor;
    QWidget* Owner;
};

} // namespace korvane
