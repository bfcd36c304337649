// A question a worker thread asks on its owner's thread (through the dispatcher)
// and waits for, giving up when its connection is aborted meanwhile.
#pragma once

#include "engine/Dispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace korvane {

// How often a worker waiting for the owner's answer looks for an abort.
constexpr auto OwnerAnswerPollInterval = std::chrono::milliseconds(100);

// Runs ask() on the owner's thread and returns its answer; nullopt when aborted
// first, when there is no dispatcher, or when ask throws.
template <class T, class Ask>
std::optional<T> AskOwner(const TDispatcher& dispatcher, const std::atomic<bool>& aborted,
                          Ask ask) {
    if (!dispatcher) return std::nullopt;
    struct TPending {
        std::mutex Lock;
        std::condition_variable Given;
        bool Done = false;
        std::optional<T> Answer;
    };
    auto pending = std::make_shared<TPending>();
    dispatcher([pending, ask = std::move(ask)] {
        std::optional<T> given;
        try {
            given = ask();
        } catch (...) {
            // A failing prompt counts as no answer.
        }
        std::lock_guard lock(pending->Lock);
        pending->Answer = std::move(given);
        pending->Done = true;
        pending->Given.notify_all();
    });
    std::unique_lock lock(pending->Lock);
    while (!pending->Done && !aborted)
        pending->Given.wait_for(lock, OwnerAnswerPollInterval);
    if (!pending->Done) return std::nullopt;
    return pending->Answer;
}

} // namespace korvane
