#include "app/engine/ControllerData.h"

namespace orvalund
{

namespace
{
// The application sends through one port of its own; the plug-in hands messages to its host.
std::vector<std::string> ownPortNames(bool standalone)
{
    if (standalone)
        return { "orvalund-ff" };
    return {};
}
} // namespace

ControllerData::ControllerData(const bool& standalone) : isStandalone(standalone), midiPorts(ownPortNames(standalone))
{
}

ControllerData::ControllerData(const bool& standalone, std::shared_ptr<Tessvar::IMIDIDeviceSystem> devices)
    : isStandalone(standalone),
      midiPorts(ownPortNames(standalone), std::move(devices))
{
}

namespace
{
void endWholeProjectRead(ControllerData& data)
{
    if (data.wholeProjectReads.fetch_sub(1) == 1)
        data.wholeProjectRead.perform();
}
} // namespace

void readWholeProject(ControllerData& data, const std::function<void()>& read)
{
    data.wholeProjectReads.fetch_add(1);
    try
    {
        read();
    }
    catch (...)
    {
        endWholeProjectRead(data);
        throw;
    }
    endWholeProjectRead(data);
}

} // namespace orvalund
