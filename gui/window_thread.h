// The one way other threads (a station, a reader, the connection attempt) reach the window: calls
// run on the thread that owns `context`, the window thread, in the order they were made.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace pellrun::gui {

// Queues `work` to run on `context`'s thread and returns at once; it is dropped when `context` is
// destroyed first.
template <typename Work>
void PostToWindow(QObject* context, Work work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// Runs `work` on `context`'s thread and returns its result, the caller waiting for it; at once
// when the caller is on that thread already.
template <typename Work>
auto CallOnWindow(QObject* context, Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    if (QThread::currentThread() == context->thread()) return work();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(context, std::move(work), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            context, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

}  // namespace pellrun::gui
