#include "callback_table.h"

#include "callback_entries.h"

namespace {

template <typename Callback>
struct DoNothing;

template <typename... Args>
struct DoNothing<void (*)(Args...)> {
    static void call(Args...) {}
};

}  // namespace

CallbackTable& CallbackTable::process() {
    static CallbackTable table;
    return table;
}

void CallbackTable::clear() {
    entries_.fill(nullptr);
}

void CallbackTable::setDefaults() {
#define RINGOVA_DEFAULT_ENTRY(entry, setter, type) \
    set<type>(entry, (entry) < kFirstLevelEntry ? &DoNothing<type>::call : nullptr);
    RINGOVA_CALLBACK_ENTRIES(RINGOVA_DEFAULT_ENTRY)
#undef RINGOVA_DEFAULT_ENTRY
}
