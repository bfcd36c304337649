/*
 * Runs searches and replacements in a QScintilla editor through Scintilla's target-range messages,
 * with TSearchState carrying the options, texts and histories from one dialog to the next.
 * ShowSearchDialog loads State into a search or replace dialog, copies the confirmed choices back
 * with each history trimmed, then calls RunSearch. RunSearch works out the scope and start
 * position and hands off to FindIn or ReplaceAll; when nothing is found it calls ReportNotFound.
 * ContinueFromCaret is shared by every entry point and decides whether the next search sweeps the
 * whole scope or goes on from the current selection.
 */
#include "pellinor/SearchReplace.h"

#include "pellinor/SearchDialogs.h"
#include "ui/Prompts.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <memory>

namespace korvane {
namespace {

// Keeps the first kSearchHistoryLimit entries of a CR LF separated history; "a\r\nb\r\n" splits
// into "a", "b" and "", the trailing empty entry is dropped, and the result is "a\r\nb".
QString FirstEntries(const QString& history) {
    QStringList lines = history.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines.mid(0, kSearchHistoryLimit).join(QStringLiteral("\r\n"));
}

} // namespace

TSynSearchReplace::TSynSearchReplace(QsciScintilla& editor, QWidget* owner)
    : Editor(editor), Owner(owner) {}

// If the dialog is cancelled, ContinueFromCaret stays true, so a later SearchNext goes on from the
// caret; on confirmation ShowSearchDialog overwrites it.
void TSynSearchReplace::Search() {
    ContinueFromCaret = true;
    ShowSearchDialog(false);
}

void TSynSearchReplace::ShowSearchDialog(bool replace) {
    std::unique_ptr<TTextSearchDialog> dialog;
    // Non-owning typed view of the same dialog, set only for replace, so that the replace fields
    // can be filled and read back without a cast.
    TTextReplaceDialog* replaceDialog = nullptr;
    if (replace) {
        auto made = std::make_unique<TTextReplaceDialog>(Owner);
        replaceDialog = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<TTextSearchDialog>(Owner);
    }
    dialog->SetSearchBackwards(State.SearchBackwards);
    dialog->SetSearchCaseSensitive(State.SearchCaseSensitive);
    dialog->SetSearchFromCursor(State.SearchFromCaret);
    dialog->SetSearchInSelection(State.SearchSelectedOnly);
    dialog->SetSearchTextHistory(State.SearchHistory);
    dialog->SetSearchText(State.LastSearchText);
    if (replaceDialog) {
        replaceDialog->SetReplaceTextHistory(State.ReplaceHistory);
        replaceDialog->SetReplaceText(State.LastReplaceText);
    }
    dialog->SetSearchWholeWords(State.SearchWholeWords);
    // The regular-expression box always starts clear.

    if (TPrompts::Exec(*dialog) != QDialog::Accepted) return;

    // Only a confirmed dialog reaches here; a cancel leaves State and ContinueFromCaret untouched.
    State.SearchBackwards = dialog->SearchBackwards();
    State.SearchCaseSensitive = dialog->SearchCaseSensitive();
    State.SearchFromCaret = dialog->SearchFromCursor();
    State.SearchSelectedOnly = dialog->SearchInSelection();
    State.SearchWholeWords = dialog->SearchWholeWords();
    State.SearchRegex = dialog->SearchRegularExpression();
    State.LastSearchText = dialog->SearchText();
    State.SearchHistory = FirstEntries(dialog->SearchTextHistory());
    if (replaceDialog) {
        State.LastReplaceText = replaceDialog->ReplaceText();
        State.ReplaceHistory = FirstEntries(replaceDialog->ReplaceTextHistory());
    }
    // The from-cursor box decides the start of this run only; once a search has run,
    // ContinueFromCaret becomes true so SearchNext and SearchPrevious go on from the match. An
    // empty text runs nothing and leaves it as the box set it.
    ContinueFromCaret = State.SearchFromCaret;
    if (!State.LastSearchText.isEmpty()) {
        RunSearch(replace, State.SearchBackwards);
        ContinueFromCaret = true;
    }
}

// Builds the Scintilla search-flag mask from State; with no options set it is 0, a plain
// case-insensitive search.
int TSynSearchReplace::SearchFlags() const {
    int flags = 0;
    if (State.SearchCaseSensitive) flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    if (State.SearchWholeWords) flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    // The C++11 engine knows {n} repeats and the usual classes.
    if (State.SearchRegex)
        flags |= QsciScintillaBase::SCFIND_REGEXP | QsciScintillaBase::SCFIND_CXX11REGEX;
    return flags;
}

// Scintilla searches bytes in the document's encoding, so the text is converted to UTF-8 or
// Latin-1 to match, and every position used here is a byte offset.
QByteArray TSynSearchReplace::Encoded(const QString& text) const {
    return Editor.isUtf8() ? text.toUtf8() : text.toLatin1();
}

// Sets the flags and the target range, then searches within the target; when from is greater than
// to, Scintilla searches backwards. On a hit the target is moved onto the match, which is what the
// replace messages in ReplaceAll act on.
bool TSynSearchReplace::FindIn(long from, long to, const QByteArray& what, TRange& found) const {
    Editor.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, SearchFlags());
    Editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, from);
    Editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, to);
    long at = Editor.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                   static_cast<unsigned long>(what.size()), what.constData());
    // A negative result means no match; found is left unchanged.
    if (at < 0) return false;
    found = {Editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETSTART),
             Editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND)};
    return true;
}

// Replaces every match between from and to in one undo action, so a single undo restores them all,
// and returns how many were replaced.
int TSynSearchReplace::ReplaceAll(long from, long to, const QByteArray& what,
                                  const QByteArray& with) {
    // The regular-expression variant also expands group references such as \1 in the replacement.
    const unsigned replaceMessage = State.SearchRegex ? QsciScintillaBase::SCI_REPLACETARGETRE
                                                      : QsciScintillaBase::SCI_REPLACETARGET;
    int count = 0;
    long lastEnd = from;
    Editor.beginUndoAction();
    TRange match{};
    while (from <= to && FindIn(from, to, what, match)) {
        long written = Editor.SendScintilla(replaceMessage, static_cast<unsigned long>(with.size()),
                                            with.constData());
        ++count;
        // written is the length actually inserted; to is shifted by the change in length.
        // Replacing "ab" with "xyz" at 4 in the range 0..10 gives lastEnd 7 and to 11, and the
        // next search starts at 7, after the new text.
        lastEnd = match.Start + written;
        to += written - (match.End - match.Start);
        from = lastEnd;
        // An empty match must not be found again at the same place.
        if (match.End == match.Start) {
            if (from >= to) break;
            // Steps one whole character, not one byte, past an empty match.
            from = Editor.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, from);
        }
    }
    Editor.endUndoAction();
    // Leaves the caret after the last replacement; with no replacement the caret stays put.
    if (count > 0) Editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, lastEnd);
    return count;
}

// The scope is the selection only when selected-only is set and the selection is non-empty;
// otherwise it is the whole document.
int TSynSearchReplace::RunSearch(bool replace, bool backwards) {
    const QByteArray what = Encoded(State.LastSearchText);
    const long length = Editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long selStart = Editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long selEnd = Editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    const bool inSelection = State.SearchSelectedOnly && selStart != selEnd;
    const long scopeStart = inSelection ? selStart : 0;
    const long scopeEnd = inSelection ? selEnd : length;

    long start;
    // Without continuation the search starts at the scope's edge in the search direction. Inside a
    // selection it continues from the caret. Otherwise it starts past the current selection, so a
    // match still selected from the previous search is not found again.
    if (!ContinueFromCaret)
        start = backwards ? scopeEnd : scopeStart;
    else if (inSelection)
        start = Editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    else
        start = backwards ? selStart : selEnd;
    // Keeps the start inside the scope, for example when the caret lies outside the selection
    // being searched.
    start = std::clamp(start, scopeStart, scopeEnd);

    int found = 0;
    // An empty search text finds nothing and goes to ReportNotFound.
    if (!what.isEmpty()) {
        if (replace) {
            const QByteArray with = Encoded(State.LastReplaceText);
            found = backwards ? ReplaceAll(scopeStart, start, what, with)
                              : ReplaceAll(start, scopeEnd, what, with);
        } else {
            TRange match{};
            bool hit = backwards ? FindIn(start, scopeStart, what, match)
                                 : FindIn(start, scopeEnd, what, match);
            // An empty match where the last search ended would be found forever.
            if (hit && match.Start == match.End && match.Start == start && ContinueFromCaret) {
                // Steps one character in the search direction and searches again; at the edge of
                // the document next equals start and the search counts as a miss.
                long next = Editor.SendScintilla(backwards ? QsciScintillaBase::SCI_POSITIONBEFORE
                                                           : QsciScintillaBase::SCI_POSITIONAFTER,
                                                 start);
                hit = next != start && (backwards ? FindIn(next, scopeStart, what, match)
                                                  : FindIn(next, scopeEnd, what, match));
            }
            if (hit) {
                found = 1;
                // Going backwards, the anchor is put at the match end and the caret at its start,
                // so the caret sits on the side the search moves toward.
                if (backwards)
                    Editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, match.End, match.Start);
                else
                    Editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, match.Start, match.End);
            }
        }
    }
    // Both a search and a replace that finds nothing report it.
    if (found == 0) ReportNotFound(backwards);
    return found;
}

// Beeps, shows the message, then collapses the selection to the edge in the search direction, so
// no earlier match stays selected.
void TSynSearchReplace::ReportNotFound(bool backwards) {
    TPrompts::Beep(Owner);
    TPrompts::Information(Owner, QStringLiteral("Korvane Editor"),
                          QStringLiteral("Text not found"));
    const long at = Editor.SendScintilla(backwards ? QsciScintillaBase::SCI_GETSELECTIONSTART
                                                   : QsciScintillaBase::SCI_GETSELECTIONEND);
    Editor.SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, at);
}

} // namespace korvane
