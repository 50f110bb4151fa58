#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A manager's map from engine id to object, guarded by its own lock (the
// users lock or the calls lock). Users are kept by value, calls as owned
// pointers. Every access takes the lock; callers never hold one registry's
// lock while taking another's in the opposite order, and never call out of
// the engine (callbacks, other managers) from inside `with`.
template <typename T>
class Registry {
  public:
    static constexpr int kUnknownId = -2;

    void insert(std::int32_t id, T item) {
        const std::lock_guard lock(mutex_);
        items_.insert_or_assign(id, std::move(item));
    }

    // Removes the object and hands it back, so that it can be destroyed
    // outside the lock.
    std::optional<T> extract(std::int32_t id) {
        const std::lock_guard lock(mutex_);
        auto node = items_.extract(id);
        if (node.empty()) {
            return std::nullopt;
        }
        return std::move(node.mapped());
    }

    // Runs op on the object (dereferenced when held by pointer) under the
    // lock and answers its result; -2 when no object has the id.
    template <typename Op>
    int with(std::int32_t id, Op&& op) {
        const std::lock_guard lock(mutex_);
        const auto it = items_.find(id);
        if (it == items_.end()) {
            return kUnknownId;
        }
        return op(object(it->second));
    }

    template <typename Predicate>
    bool anyOf(Predicate&& predicate) const {
        const std::lock_guard lock(mutex_);
        for (const auto& [id, item] : items_) {
            if (predicate(object(item))) {
                return true;
            }
        }
        return false;
    }

    bool contains(std::int32_t id) const {
        const std::lock_guard lock(mutex_);
        return items_.count(id) != 0;
    }

    std::vector<std::int32_t> ids() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::int32_t> result;
        result.reserve(items_.size());
        for (const auto& entry : items_) {
            result.push_back(entry.first);
        }
        return result;
    }

  private:
    template <typename U>
    static auto& object(U& item) {
        if constexpr (std::is_pointer_v<std::remove_const_t<U>> || requires { item.get(); }) {
            return *item;
        } else {
            return item;
        }
    }

    mutable std::mutex mutex_;
    std::map<std::int32_t, T> items_;
};
