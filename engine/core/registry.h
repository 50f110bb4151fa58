#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "media/result.h"

// A manager's map from engine id to object, guarded by its own lock (the
// users lock or the calls lock). That lock guards the map alone, and for
// objects kept by value (users) the objects too: bookkeeping only, never
// media or device work, never a call out of the engine.
//
// Objects kept as shared pointers (calls) carry their own lock (`mutex()`):
// `with` looks the object up under the registry's lock, lets go of it, and
// runs the operation under the object's lock, so that a slow operation on
// one call (opening its media) holds up neither the registry nor the other
// calls. Lock order: the registry's lock is never held while an object's
// lock is taken, nor taken while one is held.
template <typename T>
class Registry {
  public:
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

    // Removes the object and destroys it (unless a thread still holds it)
    // outside the lock.
    void erase(std::int32_t id) {
        typename std::map<std::int32_t, T>::node_type node;
        const std::lock_guard lock(mutex_);
        node = items_.extract(id);
    }

    // Runs op on the object (dereferenced when held by pointer) and answers
    // its result; NotAvailable when no object has the id.
    template <typename Op>
    Result with(std::int32_t id, Op&& op) {
        if constexpr (kOwnLock) {
            T item;
            {
                const std::lock_guard lock(mutex_);
                const auto it = items_.find(id);
                if (it == items_.end()) {
                    return Result::NotAvailable;
                }
                item = it->second;
            }
            const std::lock_guard itemLock(item->mutex());
            return op(*item);
        } else {
            const std::lock_guard lock(mutex_);
            const auto it = items_.find(id);
            if (it == items_.end()) {
                return Result::NotAvailable;
            }
            return op(object(it->second));
        }
    }

    template <typename Predicate>
    bool anyOf(Predicate&& predicate) const {
        if constexpr (kOwnLock) {
            for (const T& item : snapshot()) {
                const std::lock_guard itemLock(item->mutex());
                if (predicate(*item)) {
                    return true;
                }
            }
            return false;
        } else {
            const std::lock_guard lock(mutex_);
            for (const auto& [id, item] : items_) {
                if (predicate(object(item))) {
                    return true;
                }
            }
            return false;
        }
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
    static constexpr bool kOwnLock = std::is_copy_constructible_v<T> && requires(T item) {
        item->mutex();
    };

    std::vector<T> snapshot() const {
        const std::lock_guard lock(mutex_);
        std::vector<T> result;
        result.reserve(items_.size());
        for (const auto& entry : items_) {
            result.push_back(entry.second);
        }
        return result;
    }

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
