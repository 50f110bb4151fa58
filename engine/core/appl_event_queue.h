#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "appl_event.h"
#include "media/result.h"

class ApplEventHandler;

// A first-in first-out queue of events bound to one handler. Producers on any
// engine thread post; only the polling (client) thread dispatches. Posting
// takes the queue's mutex for an append and nothing else: it never waits for
// a dispatch and never drops a record. Dispatch takes one record at a time
// under the mutex and runs the handler with the mutex released, so handlers
// may post to this queue or dispatch it again (a nested poll) without
// deadlock, and every record is delivered exactly once.
//
// Owners keep the queue in a shared_ptr so that a dispatch in progress keeps
// it alive even when its owner is destroyed from inside a callback.
class ApplEventQueue {
  public:
    explicit ApplEventQueue(ApplEventHandler& handler) : handler_(handler) {}
    ApplEventQueue(const ApplEventQueue&) = delete;
    ApplEventQueue& operator=(const ApplEventQueue&) = delete;

    // Any thread. InvalidArgument for a null record, NotAvailable (record
    // released) once closed.
    Result post(std::unique_ptr<ApplEvent> event);

    // Called when the owner goes away: releases the records still queued,
    // ends a dispatch in progress after its current record and releases
    // whatever is posted afterwards, so nothing of a stopped engine reaches
    // the client. Any thread.
    void close();

    // Polling thread. Delivers records until the queue is empty, including
    // records posted while it runs.
    void dispatch();

    // Any thread.
    std::size_t size() const;

  private:
    std::unique_ptr<ApplEvent> take();

    ApplEventHandler& handler_;
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<ApplEvent>> events_;
    bool closed_ = false;
};
