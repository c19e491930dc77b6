#include "app/engine/ProcessingThread.h"

namespace orvalund
{
namespace
{
constinit thread_local bool inBlock = false;
} // namespace

bool isProcessingThread()
{
    return inBlock;
}

ProcessingThreadScope::ProcessingThreadScope() : enclosing(inBlock)
{
    inBlock = true;
}

ProcessingThreadScope::~ProcessingThreadScope()
{
    inBlock = enclosing;
}

} // namespace orvalund
