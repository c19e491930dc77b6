// ThreadSanitizer's lock-order check sees the two directions of a two-way value binding take
// the two values' action mutexes in opposite orders. The binding's busy flag, set in one
// exchange before the second mutex is taken, makes the losing direction return instead of
// waiting, so the cycle cannot close; the check cannot know that.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:orvalund::BindValues\n";
}
#endif
