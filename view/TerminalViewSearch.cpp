// The view's part of find: selecting the next match, the highlights of every match on
// view, the count and the marks beside the scroll bar.
#include "view/SearchMarks.h"
#include "view/SearchWorker.h"
#include "view/TerminalSearch.h"
#include "view/TerminalView.h"

#include <QElapsedTimer>
#include <QPainter>

namespace korvane {

// Reuses the compiled highlight pattern when the query is the same; otherwise it compiles one
// here, and a bad pattern is shown as an error and finds nothing.
bool TTerminalView::SearchText(const TSearchQuery& query, bool down) {
    if (query.Text.empty()) return false;
    TScreenBuffer& b = *ScreenBuffer;
    std::optional<TSearchMatch> match;
    try {
        // The highlighted pattern is compiled already.
        if (Highlighted && Highlighted->Query() == query) {
            match = FindText(b, *Highlighted, Clusters(), down);
        } else {
            const TSearchPattern pattern(query);
            match = FindText(b, pattern, Clusters(), down);
        }
    } catch (const TSearchError& error) {
        ShowError(QString::fromStdString(error.what()));
        return false;
    }
    if (!match) {
        // With no match the selection is cleared to an empty range and the count so far is
        // reported.
        SetSelection(b, {0, 0}, {0, 0});
        update();
        ShowInfo(QStringLiteral("End of file"));
        ReportCount(CountDone());
        return false;
    }
    // The selection end is exclusive, so a match on columns 3 to 7 selects up to column 8.
    SetSelection(b, match->First, {match->Last.Col + 1, match->Last.Row});
    const int top = CurrentTopRow();
    // Scrolls only when the match is off view: above it, the first row goes to the top; below it,
    // the last row goes to the bottom, so Last.Row 30 with 24 rows gives position 7.
    if (match->First.Row < top)
        SetScrollPosition(match->First.Row);
    else if (match->Last.Row > top + b.Rows - 1)
        SetScrollPosition(match->Last.Row - b.Rows + 1);
    update();
    if (Count) ReportCount(CountDone());
    return true;
}

bool TTerminalView::SearchText(const QString& text, bool down, bool matchCase) {
    TSearchQuery query;
    query.Text = text.toStdString();
    query.MatchCase = matchCase;
    return SearchText(query, down);
}

void TTerminalView::SetHighlight(const TSearchQuery& query) {
    if (Highlighted && Highlighted->Query() == query) return;
    CountTimer.stop(); // a count under way for the old pattern is given up
    // The old worker and counter are dropped before the new pattern is compiled, so a failed
    // compile leaves no highlight and no count.
    Worker.reset();
    Count.reset();
    Highlighted.reset();
    if (Marks) Marks->SetRows({}, 0, 0);
    update();
    if (query.Text.empty()) return;
    try {
        Highlighted = std::make_shared<const TSearchPattern>(query);
    } catch (const TSearchError& error) {
        emit SearchFailed(QString::fromStdString(error.what()));
        return;
    }
    StartCount();
}

void TTerminalView::StartCount() {
    Worker.reset();
    // Each count gets a new generation, so results still queued from an earlier worker are ignored
    // in MatchesArrived.
    const std::uint64_t generation = ++CountGeneration;
    Outstanding = 0;
    AllRead = false;
    Count = std::make_unique<TMatchCounter>(Highlighted, Clusters());
    Worker = std::make_unique<TSearchWorker>(
        Highlighted->Query(), [this, generation](std::vector<TTextMatch> found) {
            // A queued invocation makes MatchesArrived run on the view's thread through its event
            // queue.
            QMetaObject::invokeMethod(
                this,
                [this, generation, found = std::move(found)] { MatchesArrived(generation, found); },
                Qt::QueuedConnection);
        });
    // A zero interval starts the count only after pending events are handled.
    CountTimer.start(0);
}

void TTerminalView::MatchesArrived(std::uint64_t generation, const std::vector<TTextMatch>& found) {
    if (generation != CountGeneration || !Count) return;
    --Outstanding;
    Count->Add(found, *ScreenBuffer);
    // A batch returning while the timer is idle wakes the count again.
    if (!CountTimer.isActive()) CountTimer.start(0);
}

bool TTerminalView::CountDone() const {
    // Done means every line was read, no batch is still with the worker and no step is waiting.
    return Count && AllRead && Outstanding == 0 && !CountTimer.isActive();
}

void TTerminalView::CountSome() {
    if (!Count) return;
    // At most MaxOutstanding batches wait on the worker at once; at the limit only the report
    // runs.
    if (Outstanding < MaxOutstanding) {
        TLineBatch batch;
        // While deferred, Step puts lines into the batch for the worker; the link is removed
        // before the batch is moved.
        Count->DeferTo(&batch);
        QElapsedTimer slice;
        slice.start();
        // Steps CountSliceLines lines at a time, at least once, until all is read or the slice
        // passes CountSliceMs.
        do
            AllRead = Count->Step(*ScreenBuffer, CountSliceLines);
        while (!AllRead && slice.elapsed() < CountSliceMs);
        Count->DeferTo(nullptr);
        // Only a batch with lines is submitted and counted outstanding, until MatchesArrived takes
        // it back.
        if (!batch.Empty()) {
            Worker->Submit(std::move(batch));
            ++Outstanding;
        }
    }
    const bool done = AllRead && Outstanding == 0;
    if (done) {
        Count->Screen(*ScreenBuffer);
        update();
    } else if (!AllRead && Outstanding < MaxOutstanding) {
        // Waiting for the worker needs no timer, since each arriving batch restarts it.
        CountTimer.start(0); // the rest after the events waiting
    }                        // else the worker's next batch goes on
    ReportCount(done);
}

void TTerminalView::ReportCount(bool done) {
    if (!Count) return;
    const TScreenBuffer& b = *ScreenBuffer;
    // The scrollback serial turns view rows into the counter's rows: with serial 100, a selection
    // on row -5 is row 95.
    const auto added = static_cast<std::int64_t>(b.ScrollBack.Serial());
    const std::size_t number =
        SelectionEmpty(b) ? 0 : Count->NumberOf({added + b.SelStartRow, b.SelStartCol});
    emit MatchesCounted(number, Count->Count(), done, Count->Full());
    if (!Marks || !done) return;
    std::vector<int> rows;
    Count->Each([&](const TTextPos& first) {
        const auto row = static_cast<int>(first.Row - added);
        // Matches following one another on the same row give one tick.
        if (rows.empty() || rows.back() != row) rows.push_back(row);
    });
    Marks->SetRows(std::move(rows), -b.ScrollBackCount(), b.Rows - 1);
}

// Translucent boxes over the cells of each match on view, the selected one stronger: the
// cells, and so copy and print, are untouched.
void TTerminalView::PaintMatches(QPainter& painter) {
    if (!Highlighted) return;
    const TScreenBuffer& b = *ScreenBuffer;
    // Only rows from TopRow to the screen's last row below it are painted.
    const int top = TopRow, bottom = TopRow + b.Rows - 1;
    const QSize cell = CellSize();
    const QColor match(255, 200, 0, 90), current(255, 120, 0, 150);
    for (const TTextMatch& m : MatchesOnRows(b, *Highlighted, Clusters(), top, bottom)) {
        const TSearchMatch shown = ShownMatch(b, m);
        // A match is the selected one when the selection covers it exactly, with its exclusive
        // end.
        const bool selected = b.SelStartRow == shown.First.Row &&
                              b.SelStartCol == shown.First.Col && b.SelEndRow == shown.Last.Row &&
                              b.SelEndCol == shown.Last.Col + 1;
        for (int row = std::max(shown.First.Row, top); row <= std::min(shown.Last.Row, bottom);
             ++row) {
            // A wrapped match fills its first row from First.Col to the right edge and its last
            // row up to Last.Col: columns 70 to 4 across two rows of 80 fill 70 to 79, then 0 to
            // 4.
            const int from = row == shown.First.Row ? shown.First.Col : 0;
            const int to = row == shown.Last.Row ? shown.Last.Col : b.Columns - 1;
            painter.fillRect(TTerminalPainter::Margin + from * cell.width(),
                             TTerminalPainter::Margin + (row - top) * cell.height(),
                             (to - from + 1) * cell.width(), cell.height(),
                             selected ? current : match);
        }
    }
}

} // namespace korvane
