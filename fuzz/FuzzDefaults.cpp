// Sanitizer settings every fuzz target starts with (the environment may add to
// them): undefined behaviour stops the run like a crash, so libFuzzer keeps the input.

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1";
}
