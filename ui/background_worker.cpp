#include "ui/background_worker.h"

namespace pellrun::ui {

BackgroundWorker::BackgroundWorker(Post post)
    : post_(std::move(post)),
      thread_([this, alive = std::weak_ptr<int>(alive_)] { Serve(alive); }) {}

BackgroundWorker::~BackgroundWorker() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        tasks_.clear();
    }
    alive_.reset();
    queued_.notify_all();
    thread_.join();
}

void BackgroundWorker::Run(Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    queued_.notify_all();
}

void BackgroundWorker::Serve(const std::weak_ptr<int>& alive) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            if (ending_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        std::function<void()> end = task();
        if (!end) continue;
        post_([end = std::move(end), alive] {
            if (!alive.expired()) end();
        });
    }
}

}  // namespace pellrun::ui
