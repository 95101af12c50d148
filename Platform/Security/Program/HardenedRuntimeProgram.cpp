// Part of every program that the bundle installs set-group-ID to the hardened-runtime group (the
// application, ventrella-helper-client, the genuine test probes): compiled into the program
// itself rather than taken from a static library, whose members the linker keeps only when
// something refers to them.

#include <sys/auxv.h>
#include <sys/fsuid.h>
#include <unistd.h>

// LeakSanitizer stops the world by tracing every thread from a task of its own, which the kernel
// refuses in a set-group-ID process (no task whose real group differs may trace it): the program
// would end with "LeakSanitizer has encountered a fatal error". In the loader's secure mode it
// does not look for leaks.
extern "C" int __lsan_is_turned_off() {
    return ::getauxval(AT_SECURE) != 0 ? 1 : 0;
}

namespace {

// Started set-group-ID, the process would give the files it creates the group hardened-runtime
// and could open files of that group. Its file-system group goes back to its real group before
// any thread exists (the call changes the calling thread alone), while its effective group stays
// the one the helper checks.
[[gnu::constructor]] void useTheRealGroupForFiles() {
    (void)::setfsgid(::getgid());
}

}  // namespace
