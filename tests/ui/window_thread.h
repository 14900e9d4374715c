// The window thread as the window-model tests play it: events the module controller posts are
// queued here and run when the test pumps them, on the test's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "ui/module_controller.h"

namespace pellrun::ui::testing {

class WindowThread {
  public:
    ModuleController::Post Poster() {
        return [this](std::function<void()> event) {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
            arrived_.notify_all();
        };
    }

    // Runs posted events until `done()` holds; false when it still does not after `limit`
    // (generous: only a stuck exchange reaches it).
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!arrived_.wait_until(lock, deadline, [this] { return !events_.empty(); }))
                return false;
            std::function<void()> event = std::move(events_.front());
            events_.pop_front();
            lock.unlock();
            event();
        }
        return true;
    }

    // Runs the events already posted, waiting for none.
    void RunPending() {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (events_.empty()) return;
            std::function<void()> event = std::move(events_.front());
            events_.pop_front();
            lock.unlock();
            event();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> events_;
};

}  // namespace pellrun::ui::testing
