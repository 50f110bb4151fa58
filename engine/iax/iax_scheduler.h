#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace Iax {

// Deferred work in due-time order: retransmissions and deferred events. Each
// entry belongs to an owner (a session's call number) so that everything of
// a destroyed session can be cancelled at once. Not thread-safe: the layer's
// one lock covers it.
class Scheduler {
  public:
    using Id = std::uint64_t;
    using Action = std::function<void()>;

    Id Add(std::uint64_t dueUs, std::uint16_t owner, Action action);
    void Cancel(Id id);
    void CancelOwner(std::uint16_t owner);

    // The earliest due time, if anything is scheduled.
    std::optional<std::uint64_t> NextDue() const;
    // Takes out one entry due at or before nowUs; the caller runs it after
    // taking it, so that an action may schedule or cancel freely.
    std::optional<Action> TakeDue(std::uint64_t nowUs);

  private:
    struct Entry {
        std::uint16_t owner;
        Action action;
    };
    // Keyed by (due, id): entries due together run in the order they were added.
    std::map<std::pair<std::uint64_t, Id>, Entry> entries_;
    std::map<Id, std::uint64_t> dueById_;
    Id nextId_ = 1;
};

}  // namespace Iax
