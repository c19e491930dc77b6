// What one change of a touch value costs with the main page's read-out listening. The scene
// recorder feeds played values back into the touch values on the processing thread, where the
// read-out is only flagged for the controller's refresh; elsewhere it is written at once.
// Arg: 0 without the controller, 1 with it, 2 with it inside a block.

#include "app/engine/ControllerData.h"
#include "app/engine/ProcessingThread.h"
#include "app/ui/MainViewController.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace
{
using namespace orvalund;

void touchValueChange(benchmark::State& state)
{
    ControllerData data(false);
    std::unique_ptr<MainViewController> controller;
    if (state.range(0) != 0)
        controller = std::make_unique<MainViewController>(data);

    std::optional<ProcessingThreadScope> block;
    if (state.range(0) == 2)
        block.emplace();

    auto& touchX = data.dataModel.main.controls.touchX;
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v < 1.0f ? v + 0.001f : 0.0f;
        touchX.set(v);
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(touchValueChange)->Arg(0)->Arg(1)->Arg(2);

} // namespace
