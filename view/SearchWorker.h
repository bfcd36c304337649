// Matches the texts of the lines a count reads on a thread of its own, so that the view's
// thread only reads the scrollback: a pattern with nothing to compare on the cells costs
// mostly the regular expression's time.
#pragma once

#include "terminal/TextSearch.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane {

class TSearchWorker {
public:
    // done gets each batch's matches, in order, on the worker's thread.
    TSearchWorker(const TSearchQuery& query, std::function<void(std::vector<TTextMatch>)> done);
    // Gives up the batches not begun; waits for the one under way.
    ~TSearchWorker();
    TSearchWorker(const TSearchWorker&) = delete;
    TSearchWorker& operator=(const TSearchWorker&) = delete;

    void Submit(TLineBatch batch);

private:
    void Run();

    TTextMatcher Matcher;
    std::function<void(std::vector<TTextMatch>)> Done;
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TLineBatch> Batches;
    bool Stopping = false;
    std::thread Thread; // last: it starts once the fields above are there
};

} // namespace korvane
