#include "iax_scheduler.h"

namespace Iax {

Scheduler::Id Scheduler::Add(std::uint64_t dueUs, std::uint16_t owner, Action action) {
    const Id id = nextId_++;
    entries_.emplace(std::make_pair(dueUs, id), Entry{owner, std::move(action)});
    dueById_.emplace(id, dueUs);
    return id;
}

void Scheduler::Cancel(Id id) {
    const auto found = dueById_.find(id);
    if (found == dueById_.end()) return;
    entries_.erase({found->second, id});
    dueById_.erase(found);
}

void Scheduler::CancelOwner(std::uint16_t owner) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->second.owner == owner) {
            dueById_.erase(entry->first.second);
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::optional<std::uint64_t> Scheduler::NextDue() const {
    if (entries_.empty()) return std::nullopt;
    return entries_.begin()->first.first;
}

std::optional<Scheduler::Action> Scheduler::TakeDue(std::uint64_t nowUs) {
    if (entries_.empty() || entries_.begin()->first.first > nowUs) return std::nullopt;
    auto first = entries_.begin();
    Action action = std::move(first->second.action);
    dueById_.erase(first->first.second);
    entries_.erase(first);
    return action;
}

}  // namespace Iax
