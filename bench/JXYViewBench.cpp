// What the XY pad costs on the message thread at full size with a large project: 16 layers of
// 8 recorded scenes each, three transform motions, every layer's crosshair and every label
// shown. One paint must fit well inside a frame of 60 Hz; the rebuild alone runs whenever the
// drawing data changed.
//
// padFrame is one display frame while loops play, as the application has it: the outputs move,
// the controllers announce the read-out and the current motion, the pad takes what is pending
// and the areas it asks to repaint are painted (everything, when it asks for everything).

#include "app/ui/JXYView.h"
#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace
{

using orvalund::ViewModel::XYView;

constexpr int padWidth = 932;
constexpr int padHeight = 430;
constexpr std::size_t layerCount = 16;
constexpr std::size_t sceneCount = 8;

void fillFigure(Vantaform::AutomationVisualisationData& data, float cx, float cy, float r, float turn)
{
    std::lock_guard<std::mutex> lock(data.mutex);
    for (std::size_t k = 0; k < data.points.size(); ++k)
    {
        const double t = 2.0 * 3.14159265358979 * static_cast<double>(k) / 127.0 + turn;
        data.points[k] = { cx + r * static_cast<float>(std::cos(t)),
                           cy + r * 0.8f * static_cast<float>(std::sin(2.0 * t)) };
    }
    data.hasData.value = true;
}

void fillModel(XYView& model)
{
    std::lock_guard<std::mutex> layersLock(model.layersMutex);
    std::lock_guard<std::mutex> motionsLock(model.currentLayerDataMutex);
    for (std::size_t n = 0; n < layerCount; ++n)
    {
        auto layer = std::make_unique<XYView::LayerData>();
        layer->x.value = 0.05f + 0.9f * static_cast<float>(n) / layerCount;
        layer->y.value = 0.5f;
        layer->hit.value = true;
        for (std::size_t i = 0; i < sceneCount; ++i)
        {
            auto scene = std::make_unique<Vantaform::AutomationVisualisationData>();
            fillFigure(*scene, 0.2f + 0.6f * static_cast<float>(i) / sceneCount,
                       0.3f + 0.4f * static_cast<float>(n) / layerCount, 0.15f, 0.1f * static_cast<float>(n));
            layer->scenes.push_back(std::move(scene));
        }
        model.layers.push_back(std::move(layer));
    }
    for (const char* name : { "move", "rotate & scale", "flip" })
    {
        auto motion = std::make_unique<XYView::CurrentLayerData>();
        motion->name = name;
        fillFigure(motion->visualisation, 0.5f, 0.5f, 0.3f, 0.0f);
        model.currentLayerData.push_back(std::move(motion));
    }
    fillFigure(model.currentVisualisation, 0.5f, 0.5f, 0.25f, 0.5f);
    model.selectedLayer = 3;
    model.selectedScene = 2;
    model.touchHit.value = true;
    model.touchX.value = 0.4f;
    model.touchY.value = 0.6f;
}

struct Pad
{
    explicit Pad(std::function<void(XYView&)> fill = fillModel)
    {
        auto& scheme = Vantaform::ColorScheme::instance();
        scheme.useEmbeddedFont();
        scheme.colors[1] = juce::Colour::fromString("0xff358389");
        fill(model);
        view = std::make_unique<orvalund::View::XYView>(model);
        component = std::make_unique<Vantaform::VantaformComponent>(view.get());
        component->setSize(padWidth, padHeight);
        component->setVisible(true);
    }

    ~Pad()
    {
        component.reset();
        view.reset();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    XYView model;
    std::unique_ptr<orvalund::View::XYView> view;
    std::unique_ptr<Vantaform::VantaformComponent> component;
};

// What changed in the drawing data before each paint or rebuild, announced as the
// visualisation controller does: 0 nothing (playback, a
// moving crosshair), 1 the selected scene alone (recording), 2 every scene (a loaded project,
// a transform baked into every scene).
enum Changed : std::int64_t
{
    nothing = 0,
    selectedScene = 1,
    everyScene = 2
};

// Moves the points of the chosen scenes by a hair, back and forth.
void touchData(XYView& model, std::int64_t changed, std::uint64_t round)
{
    if (changed == nothing)
        return;
    const float offset = (round % 2 == 0) ? 0.001f : -0.001f;
    std::lock_guard<std::mutex> lock(model.layersMutex);
    for (std::size_t n = 0; n < model.layers.size(); ++n)
        for (std::size_t i = 0; i < model.layers[n]->scenes.size(); ++i)
        {
            if (changed == selectedScene && (n != model.selectedLayer || i != model.selectedScene))
                continue;
            auto& data = *model.layers[n]->scenes[i];
            std::lock_guard<std::mutex> dataLock(data.mutex);
            for (auto& point : data.points)
                point.first += offset;
        }
}

void padPaint(benchmark::State& state)
{
    Pad pad;
    juce::Image image(juce::Image::ARGB, padWidth, padHeight, true);
    pad.view->_updateAllGeometry(*pad.component);
    std::uint64_t round = 0;
    for (auto _ : state)
    {
        touchData(pad.model, state.range(0), ++round);
        pad.model.currentVisualisationChanged.perform();
        pad.view->_runPendingUpdates();
        juce::Graphics g(image);
        g.fillAll(Vantaform::ColorScheme::instance().colors[0]);
        pad.component->paintEntireComponent(g, false);
    }
    benchmark::DoNotOptimize(image.getPixelAt(1, 1));
}
BENCHMARK(padPaint)->Arg(nothing)->Arg(selectedScene)->Arg(everyScene)->Unit(benchmark::kMicrosecond);

void padUpdateAllGeometry(benchmark::State& state)
{
    Pad pad;
    std::uint64_t round = 0;
    for (auto _ : state)
    {
        touchData(pad.model, state.range(0), ++round);
        pad.view->_updateAllGeometry(*pad.component);
    }
    benchmark::DoNotOptimize(pad.view->layerPaths.size());
}
BENCHMARK(padUpdateAllGeometry)->Arg(nothing)->Arg(selectedScene)->Arg(everyScene)->Unit(benchmark::kMicrosecond);

// One recorded loop on one layer, nothing else shown: the application's first project.
void fillOneLoop(XYView& model)
{
    std::lock_guard<std::mutex> layersLock(model.layersMutex);
    auto layer = std::make_unique<XYView::LayerData>();
    layer->hit.value = true;
    auto scene = std::make_unique<Vantaform::AutomationVisualisationData>();
    fillFigure(*scene, 0.5f, 0.5f, 0.3f, 0.0f);
    layer->scenes.push_back(std::move(scene));
    model.layers.push_back(std::move(layer));
    fillFigure(model.currentVisualisation, 0.5f, 0.5f, 0.3f, 0.0f);
    model.displayLayers.value = false;
    model.displayScenes.value = false;
}

// Records what the pad asks to repaint.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    RepaintRecorder(juce::RectangleList<int>& a, bool& e) : areas(a), everything(e) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return true;
    }
    void releaseResources() override {}

private:
    juce::RectangleList<int>& areas;
    bool& everything;
};

// Arg 0: one loop on one layer; arg 1: 16 layers of 8 scenes, every layer's output moving.
void padFrame(benchmark::State& state)
{
    const bool large = state.range(0) != 0;
    Pad pad(large ? std::function<void(XYView&)>(fillModel) : std::function<void(XYView&)>(fillOneLoop));
    juce::Image image(juce::Image::ARGB, padWidth, padHeight, true);
    const juce::Colour background = Vantaform::ColorScheme::instance().colors[0];
    {
        juce::Graphics g(image);
        g.fillAll(background);
        pad.component->paintEntireComponent(g, false);
    }
    juce::RectangleList<int> areas;
    bool everything = false;
    std::uint64_t frame = 0;
    for (auto _ : state)
    {
        ++frame;
        {
            std::lock_guard<std::mutex> lock(pad.model.layersMutex);
            for (std::size_t n = 0; n < pad.model.layers.size(); ++n)
            {
                const double t = 0.05 * static_cast<double>(frame) + 0.4 * static_cast<double>(n);
                pad.model.layers[n]->x.value = 0.5f + 0.3f * static_cast<float>(std::sin(t));
                pad.model.layers[n]->y.value = 0.5f + 0.3f * static_cast<float>(std::sin(2.0 * t));
            }
        }
        pad.model.displayChanged.perform();
        pad.model.currentVisualisationChanged.perform();

        areas.clear();
        everything = false;
        pad.component->setCachedComponentImage(new RepaintRecorder(areas, everything));
        areas.clear();
        everything = false;
        pad.view->_runPendingUpdates();
        pad.component->setCachedComponentImage(nullptr);

        juce::Graphics g(image);
        if (!everything)
            g.reduceClipRegion(areas);
        g.fillAll(background);
        pad.component->paintEntireComponent(g, false);
    }
    benchmark::DoNotOptimize(image.getPixelAt(1, 1));
}
BENCHMARK(padFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
