#pragma once

namespace orvalund
{

// Who drives a controller's periodic work: its own timer thread, or the owner calling the
// controller's tick function (tests step time that way instead of waiting).
enum class TickSource
{
    timer,
    manual
};

} // namespace orvalund
