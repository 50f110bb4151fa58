// The 45 callback registration exports: each stores its function in its
// entry of the process-wide callback table, at any time.

#include "callback_entries.h"
#include "callback_table.h"

extern "C" {

#define RINGOVA_DEFINE_SETTER(entry, setter, type)     \
    void setter(type callback) noexcept {              \
        CallbackTable::process().set(entry, callback); \
    }
RINGOVA_CALLBACK_ENTRIES(RINGOVA_DEFINE_SETTER)
#undef RINGOVA_DEFINE_SETTER

}  // extern "C"
