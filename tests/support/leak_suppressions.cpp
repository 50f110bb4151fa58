// LeakSanitizer's suppressions for every test program; a program that needs
// others defines its own. Only state that a library we do not own keeps for
// the life of the process belongs here.

extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    // libjack keeps its metadata database (Berkeley DB under /dev/shm) open
    // for the process and may open it on any of its threads.
    return "leak:libdb-5.3.so\n";
}
