#include "appl_event_queue.h"

#include <utility>

#include "appl_event_dispatch.h"

int ApplEventQueue::post(std::unique_ptr<ApplEvent> event) {
    if (!event) {
        return -1;
    }
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return -2;
    }
    events_.push_back(std::move(event));
    return 0;
}

void ApplEventQueue::close() {
    std::deque<std::unique_ptr<ApplEvent>> released;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        released.swap(events_);
    }
}

void ApplEventQueue::dispatch() {
    while (std::unique_ptr<ApplEvent> event = take()) {
        DispatchApplEvent(*event, handler_);
    }
}

std::size_t ApplEventQueue::size() const {
    const std::lock_guard lock(mutex_);
    return events_.size();
}

std::unique_ptr<ApplEvent> ApplEventQueue::take() {
    const std::lock_guard lock(mutex_);
    if (events_.empty()) {
        return nullptr;
    }
    std::unique_ptr<ApplEvent> event = std::move(events_.front());
    events_.pop_front();
    return event;
}
