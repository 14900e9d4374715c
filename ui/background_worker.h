// BackgroundWorker: one thread that runs the tasks it is given in order, each ending with an
// event that runs on the window thread through `post`. For work that must not stall the window
// (a query over a record of years) and has no line to share, so it needs no ModuleController.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pellrun::ui {

class BackgroundWorker {
  public:
    // Delivers an event to the window thread; may drop it once the window is gone.
    using Post = std::function<void(std::function<void()>)>;
    // Runs on the worker; what it returns runs on the window thread (null: nothing to tell).
    using Task = std::function<std::function<void()>()>;

    explicit BackgroundWorker(Post post);
    // Lets the running task end, drops the waiting ones, and delivers no event afterwards.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    void Run(Task task);

  private:
    void Serve(const std::weak_ptr<int>& alive);

    Post post_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Task> tasks_;
    bool ending_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // events check it before running
    std::thread thread_;
};

}  // namespace pellrun::ui
