#include "app/model/DataModel.h"
#include "app/model/DataModelJSON.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace orvalund;

// 8 layers of 8 scenes, every scene with full X and Y recordings (44100 values each).
void makeLargeProject(DataModel& m)
{
    std::vector<std::shared_ptr<Layer>> layers;
    for (int l = 0; l < 8; ++l)
    {
        auto layer = std::make_shared<Layer>();
        std::vector<std::shared_ptr<Scene>> scenes;
        for (int s = 0; s < 8; ++s)
        {
            auto scene = std::make_shared<Scene>();
            std::vector<float> x(Vantaform::automationCapacity), y(Vantaform::automationCapacity);
            for (std::size_t i = 0; i < x.size(); ++i)
            {
                const double t = static_cast<double>(i) / 735.0 + l + 0.1 * s;
                x[i] = static_cast<float>(0.5 + 0.5 * std::sin(t));
                y[i] = static_cast<float>(0.5 + 0.5 * std::cos(1.3 * t));
            }
            scene->automationData.automation_X.set(std::move(x));
            scene->automationData.automation_Y.set(std::move(y));
            scenes.push_back(std::move(scene));
        }
        layer->scenes.swapIn(scenes);
        layers.push_back(std::move(layer));
    }
    m.main.session.group.layers.swapIn(layers);
}

void BM_ProjectWriteLarge(benchmark::State& state)
{
    DataModel m;
    makeLargeProject(m);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        auto text = projectToText(m);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["text_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ProjectWriteLarge)->Unit(benchmark::kMillisecond);

// Parse and the all-or-nothing read into a live model.
void BM_ProjectReadLarge(benchmark::State& state)
{
    std::string text;
    {
        DataModel source;
        makeLargeProject(source);
        text = projectToText(source);
    }
    DataModel m;
    for (auto _ : state)
        readProjectText(text, m);
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ProjectReadLarge)->Unit(benchmark::kMillisecond);

// The parser's share of the read.
void BM_ProjectParseLarge(benchmark::State& state)
{
    std::string text;
    {
        DataModel source;
        makeLargeProject(source);
        text = projectToText(source);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(parseProjectText(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ProjectParseLarge)->Unit(benchmark::kMillisecond);
} // namespace
