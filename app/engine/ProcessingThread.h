#pragma once

namespace orvalund
{

// Marks the thread running the engine while it runs a block. The engine's own writes (the
// recorder's write-back of the played position into the touch values) reach subscribers
// that would otherwise redraw paths or format text inside the block; they ask this and hand
// that work to their own timers instead.
bool isProcessingThread();

// Marks the calling thread for good: a plug-in host's audio thread, on which the host hands
// over its parameter changes just before each block.
void markAsProcessingThread();

class ProcessingThreadScope
{
public:
    ProcessingThreadScope();
    ~ProcessingThreadScope();

    ProcessingThreadScope(const ProcessingThreadScope&) = delete;
    ProcessingThreadScope& operator=(const ProcessingThreadScope&) = delete;

private:
    const bool enclosing;
};

} // namespace orvalund
