/*
 * Two flags per thread, one scoped and one permanent, answer whether the caller is processing.
 */
#include "app/engine/ProcessingThread.h"

namespace orvalund
{
namespace
{
constinit thread_local bool inBlock = false;
constinit thread_local bool runsBlocks = false;
} // namespace

bool isProcessingThread()
{
    return inBlock || runsBlocks;
}

void markAsProcessingThread()
{
    runsBlocks = true;
}

ProcessingThreadScope::ProcessingThreadScope() : enclosing(inBlock)
{
    inBlock = true;
}

ProcessingThreadScope::~ProcessingThreadScope()
{
    // Restoring the saved value keeps nested scopes marked.
    inBlock = enclosing;
}

} // namespace orvalund
