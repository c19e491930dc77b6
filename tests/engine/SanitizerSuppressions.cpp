// Lock orders that ThreadSanitizer reports but that cannot close a cycle:
// - The two directions of a two-way value binding take the two values' action mutexes in
//   opposite orders. The binding's busy flag, set in one exchange before the second mutex is
//   taken, makes the losing direction return instead of waiting.
// - The pad's mix locks the recordings of a layer's active scenes in list order, which changes
//   as scenes fade; every such locking happens under that layer's active-list mutex, so two of
//   them never overlap.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:orvalund::BindValues\n"
           "deadlock:orvalund::VisualisationController::updateView_CurrentVisualisationData\n";
}
#endif
