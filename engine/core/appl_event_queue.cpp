#include "appl_event_queue.h"

#include <utility>

#include "appl_event_dispatch.h"

Result ApplEventQueue::post(std::unique_ptr<ApplEvent> event) {
    if (!event) {
        return Result::InvalidArgument;
    }
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return Result::NotAvailable;
    }
    events_.push_back(std::move(event));
    return Result::Ok;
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
