// What one change of a touch value costs with the main page's read-out listening: the scene
// recorder feeds played values back into the touch values on the processing thread, so this
// is paid there for every changed value. Arg: 0 without the controller, 1 with it.

#include "app/engine/ControllerData.h"
#include "app/ui/MainViewController.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace orvalund;

void touchValueChange(benchmark::State& state)
{
    ControllerData data(false);
    std::unique_ptr<MainViewController> controller;
    if (state.range(0) != 0)
        controller = std::make_unique<MainViewController>(data);

    auto& touchX = data.dataModel.main.controls.touchX;
    float v = 0.0f;
    for (auto _ : state)
    {
        v = v < 1.0f ? v + 0.001f : 0.0f;
        touchX.set(v);
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(touchValueChange)->Arg(0)->Arg(1);

} // namespace
