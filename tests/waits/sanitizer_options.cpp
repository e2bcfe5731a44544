// Built into the wait test programs so that any sanitizer report ends the
// run with a failure, however the program is started (by ctest, by hand, or
// as the shutdown test's child). Options in the environment still win.

extern "C" {

const char* __tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1";
}

// Qt is not built for ThreadSanitizer, and its QMutex sleeps on a futex of
// its own, so the lock that guards a thread's posted events is invisible:
// a worker's QCoreApplication::postEvent and the main loop taking the events
// out both grow that list under it, which reads as a race inside Qt's array
// growth. Only that frame is passed over; a race in our code still halts.
const char* __tsan_default_suppressions()
{
    return "race:QArrayData::reallocateUnaligned\n";
}

const char* __asan_default_options()
{
    return "halt_on_error=1:detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

} // extern "C"
