// Targets that read through Qt. Qt is built without frame pointers, so ASan's fast unwinder
// walks on through whatever those frames hold: past the second frame almost every allocation
// records a stack never seen before, and the sanitizer's stack store (never freed) grows for
// as long as the fuzzer runs, by hundreds of megabytes per million runs. Allocation and free
// stacks keep the two frames that are still sound. The stack of a fault itself is unwound in
// full; a finding replays with ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0
// for the complete history of the memory involved.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=2";
}
