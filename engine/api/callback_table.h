#pragma once

#include <array>
#include <cstddef>

// The client's 45 callbacks, each entry null or a function of the entry's
// type (callback_entries.h). One process-wide table exists from library
// load on and survives engine restarts. It is read and changed only on the
// client's polling thread, so it has no lock.
class CallbackTable {
  public:
    static constexpr std::size_t kEntryCount = 45;
    // The level entries (41..44) stay null in the default table.
    static constexpr std::size_t kFirstLevelEntry = 41;

    static CallbackTable& process();

    template <typename Callback>
    void set(std::size_t entry, Callback callback) {
        entries_.at(entry) = reinterpret_cast<Raw>(callback);
    }

    template <typename Callback>
    Callback get(std::size_t entry) const {
        return reinterpret_cast<Callback>(entries_.at(entry));
    }

    bool isSet(std::size_t entry) const { return entries_.at(entry) != nullptr; }

    // No callback for any event.
    void clear();
    // Do-nothing callbacks in entries 0..40, none in the level entries.
    void setDefaults();

  private:
    using Raw = void (*)();
    std::array<Raw, kEntryCount> entries_{};
};
