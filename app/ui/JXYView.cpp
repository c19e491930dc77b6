#include "JXYView.h"

#include "framework/juce/CommonColorScheme.h"
#include "framework/juce/VantaformComponent.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace orvalund::View
{

namespace
{

using Vantaform::AutomationVisualisationData;

constexpr int segmentsPerPath = 127;

float clampUnit(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Whole pixels for a position computed from model numbers: truncated toward zero, kept well
// inside int so that no conversion is out of range (drawing data may lie off the pad).
int toPixel(float v)
{
    constexpr float limit = 1 << 24;
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -limit, limit));
}

juce::Point<float> mapPoint(const std::pair<float, float>& p, float w, float h)
{
    return { clampUnit(p.first) * w, (1.0f - clampUnit(p.second)) * h };
}

// 127 segments of the given thickness through the 128 mapped points.
void buildPath(juce::Path& path, const XYView::Points& points, float thickness, float w, float h)
{
    path.clear();
    juce::Point<float> previous = mapPoint(points[0], w, h);
    for (std::size_t k = 1; k < points.size(); ++k)
    {
        const juce::Point<float> next = mapPoint(points[k], w, h);
        path.addLineSegment({ previous, next }, thickness);
        previous = next;
    }
}

void reserveFor(juce::Path& path)
{
    // A segment is a closed four-corner sub-path: about thirteen floats.
    path.preallocateSpace(segmentsPerPath * 13);
}

juce::String layerName(std::size_t n)
{
    return n == 0 ? juce::String("main") : juce::String(static_cast<juce::uint64>(n));
}

juce::Colour schemeColour(std::size_t k)
{
    return Vantaform::ColorScheme::instance().colors[k];
}

void drawCrosshair(juce::Graphics& g, float w, float h, float px, float py, juce::Colour colour,
                   const juce::String& label, bool labelAtTop)
{
    g.setColour(colour);
    g.drawLine(1.0f, h * py, w - 1.0f, h * py, 1.5f);
    g.drawLine(w * px, 1.0f, w * px, h - 1.0f, 1.5f);
    g.drawEllipse(w * px - 3.0f, h * py - 3.0f, 6.0f, 6.0f, 1.5f);

    g.setFont(Vantaform::ColorScheme::instance().font(11.0f));
    g.setColour(schemeColour(2));
    const int top = labelAtTop ? 2 : toPixel(h) - 12;
    g.drawFittedText(label, toPixel(w * px) + 3, top, 200, 20, juce::Justification::topLeft, 0, 1.0f);
}

} // namespace

XYView::XYView(ViewModel::XYView& model)
    : viewModel(model),
      action_updateUI([this] { pendingAll.store(true); }),
      action_updateCurrentVisualisation_new([this] { pendingCurrent.store(true); })
{
    reserveFor(currentPath);

    Vantaform::JUCEImplementation impl;
    impl.fnInit = [this](juce::Component& c) { _init(c); };
    impl.fnPaint = [this](juce::Component& c, juce::Graphics& g) { _paint(c, g); };
    Vantaform::installJUCEImplementation(*this, impl);

    onHitDown = [this](const Vantaform::Hit& hit) { _hitDown(hit); };
    onHitChange = [this](const Vantaform::Hit& hit) { _hitChange(hit); };
    onHitUp = [this](const Vantaform::Hit& hit) { _hitUp(hit); };
    onHitDouble = [this](const Vantaform::Hit&) { viewModel.doubleTap.perform(); };

    action_updateUI.subscribeWithoutUpdateTo(viewModel.displayChanged);
    action_updateUI.subscribeWithoutUpdateTo(viewModel.holdModeActive.action);
    action_updateUI.subscribeWithoutUpdateTo(viewModel.transformActive.action);
    action_updateCurrentVisualisation_new.subscribeWithoutUpdateTo(viewModel.currentVisualisationChanged);
}

XYView::~XYView()
{
    displayTimer.stopTimer();
}

void XYView::_init(juce::Component& c)
{
    c.setPaintingIsUnclipped(true);
    component = &c;
    displayTimer.startTimerHz(displayRateHz);
}

// ---------------------------------------------------------------------------------------------
// Hits: fractions of the view with y down, unclamped; the view model keeps y up.

void XYView::_hitDown(const Vantaform::Hit& hit)
{
    auto& m = viewModel;
    if (!m.enabled.get())
        return;
    m.deltaX.value.exchange(0.0f);
    m.deltaY.value.exchange(0.0f);
    lastHitX = hit.x;
    lastHitY = hit.y;
    m.deltaX.action.perform();
    m.deltaY.action.perform();
    m.touchHit.value.exchange(true);
    m.touchX.value.exchange(clampUnit(hit.x));
    m.touchY.value.exchange(clampUnit(1.0f - hit.y));
    m.pressX.value.exchange(hit.startX);
    m.pressY.value.exchange(hit.startY);
    m.touchX.action.perform();
    m.touchY.action.perform();
    m.touchHit.action.perform();
}

void XYView::_hitChange(const Vantaform::Hit& hit)
{
    auto& m = viewModel;
    if (!m.enabled.get())
        return;
    m.deltaX.value.exchange(std::clamp(hit.x - lastHitX, -1.0f, 1.0f));
    // Upward movement is positive.
    m.deltaY.value.exchange(-std::clamp(hit.y - lastHitY, -1.0f, 1.0f));
    lastHitX = hit.x;
    lastHitY = hit.y;
    m.deltaX.action.perform();
    m.deltaY.action.perform();
    m.touchX.value.exchange(clampUnit(hit.x));
    m.touchY.value.exchange(clampUnit(1.0f - hit.y));
    m.touchX.action.perform();
    m.touchY.action.perform();
}

void XYView::_hitUp(const Vantaform::Hit&)
{
    if (!viewModel.enabled.get())
        return;
    viewModel.touchHit.set(false);
}

// ---------------------------------------------------------------------------------------------
// Geometry

void XYView::_updateAllGeometry(juce::Component& c)
{
    const auto w = static_cast<float>(c.getWidth());
    const auto h = static_cast<float>(c.getHeight());
    auto& m = viewModel;

    // The points are copied under the locks and the paths built after: the processing thread
    // takes layersMutex too, and must not wait for path building. The previous copy tells
    // which scene paths changed.
    std::swap(snapshot, previousSnapshot);
    auto& s = snapshot;
    const auto& p = previousSnapshot;
    s.sceneCounts.clear();
    s.points.clear();
    s.present.clear();
    s.width = w;
    s.height = h;
    std::size_t motionCount = 0;
    {
        std::lock_guard<std::mutex> layersLock(m.layersMutex);
        std::lock_guard<std::mutex> motionsLock(m.currentLayerDataMutex);
        const auto take = [&s](AutomationVisualisationData* data) {
            s.points.emplace_back();
            s.present.push_back(data != nullptr);
            if (data != nullptr)
            {
                std::lock_guard<std::mutex> dataLock(data->mutex);
                s.points.back() = data->points;
            }
        };
        for (const auto& entry : m.layers)
        {
            if (entry == nullptr)
            {
                s.sceneCounts.push_back(0);
                continue;
            }
            s.sceneCounts.push_back(entry->scenes.size());
            for (const auto& scene : entry->scenes)
                take(scene.get());
        }
        motionCount = m.currentLayerData.size();
        for (const auto& entry : m.currentLayerData)
            take(entry != nullptr ? &entry->visualisation : nullptr);
        take(&m.currentVisualisation);
        s.selectedLayer = m.selectedLayer;
        s.selectedScene = m.selectedScene;
    }
    ++geometryRebuilds;

    // Scene paths are rebuilt only where their points changed; the scene image is drawn anew
    // when a scene other than the selected one changed.
    const bool sameShape = s.sceneCounts == p.sceneCounts && s.width == p.width && s.height == p.height &&
                           p.points.size() >= s.points.size() - motionCount - 1;
    std::size_t k = 0;
    layerPaths.resize(s.sceneCounts.size());
    for (std::size_t n = 0; n < s.sceneCounts.size(); ++n)
    {
        auto& paths = layerPaths[n].paths;
        const std::size_t oldSize = paths.size();
        paths.resize(s.sceneCounts[n]);
        for (std::size_t i = 0; i < paths.size(); ++i, ++k)
        {
            if (i >= oldSize)
                reserveFor(paths[i]);
            else if (sameShape && s.present[k] == p.present[k] && s.points[k] == p.points[k])
                continue;
            if (s.present[k] != 0)
                buildPath(paths[i], s.points[k], 0.5f, w, h);
            else
                paths[i].clear();
            if (n != s.selectedLayer || i != s.selectedScene)
                ++sceneImageVersion;
        }
    }
    if (!sameShape)
        ++sceneImageVersion;

    const auto fill = [&](juce::Path& path, float thickness) {
        if (s.present[k] != 0)
            buildPath(path, s.points[k], thickness, w, h);
        else
            path.clear();
        ++k;
    };
    const std::size_t oldMotions = currentLayerPaths.size();
    currentLayerPaths.resize(motionCount);
    for (std::size_t i = oldMotions; i < motionCount; ++i)
        reserveFor(currentLayerPaths[i]);
    for (auto& path : currentLayerPaths)
        fill(path, 0.5f);
    fill(currentPath, 1.0f);
}

void XYView::_updateCurrentPath(juce::Component& c)
{
    Points points;
    {
        std::lock_guard<std::mutex> lock(viewModel.currentVisualisation.mutex);
        points = viewModel.currentVisualisation.points;
    }
    buildPath(currentPath, points, 1.0f, static_cast<float>(c.getWidth()), static_cast<float>(c.getHeight()));
}

void XYView::_runPendingUpdates()
{
    const bool all = pendingAll.exchange(false);
    const bool current = pendingCurrent.exchange(false);
    if (!all && !current)
        return;
    if (auto* c = component.getComponent())
    {
        if (all)
            _updateAllGeometry(*c);
        else
            _updateCurrentPath(*c);
    }
    dataChanged();
}

// ---------------------------------------------------------------------------------------------
// Paint

void XYView::_paint(juce::Component& c, juce::Graphics& g)
{
    auto& m = viewModel;
    const auto& scheme = Vantaform::ColorScheme::instance();
    const int wi = c.getWidth();
    const int hi = c.getHeight();
    const auto w = static_cast<float>(wi);
    const auto h = static_cast<float>(hi);

    // Painting is unclipped for speed; labels near the right and bottom edges must still not
    // spill over the neighbours.
    juce::Graphics::ScopedSaveState clipState(g);
    g.reduceClipRegion(c.getLocalBounds());

    const juce::Colour accent = scheme.colors[1];
    const juce::Colour layerColour = accent.withHue(m.hue.get() + accent.getHue());
    const juce::Colour dimColour = scheme.colors[2].withAlpha(0.5f).darker(0.1f);
    const juce::Colour motionColour = layerColour.withSaturation(0.5f);
    const juce::Rectangle<float> frame(0.5f, 0.5f, static_cast<float>(std::max(wi - 1, 0)),
                                       static_cast<float>(std::max(hi - 1, 0)));
    const bool transformActive = m.transformActive.get();

    // 1. Frame.
    g.setColour(transformActive ? layerColour : scheme.colors[2]);
    g.drawRoundedRectangle(frame, 10.0f, transformActive ? 2.0f : 1.0f);

    // 2. Touch values back into range; only a value that is still the one read is replaced,
    // so a concurrent writer's newer value is never overwritten.
    for (auto* value : { &m.touchX.value, &m.touchY.value })
    {
        float v = value->load();
        const float clamped = clampUnit(v);
        if (clamped != v)
            value->compare_exchange_strong(v, clamped);
    }

    // 3. Touch crosshair.
    if (m.touchHit.get() && !transformActive)
        drawCrosshair(g, w, h, clampUnit(m.touchX.get()), 1.0f - clampUnit(m.touchY.get()),
                      m.holdModeActive.get() ? dimColour : layerColour, "touch", false);

    // 4. Layers: crosshairs, scene labels and scene paths. What the drawing needs of the
    // layers is read under layersMutex and drawn after, so the lock is held only to read.
    layerMarks.clear();
    sceneMarks.clear();
    std::uint64_t selectedLayer = 0;
    std::uint64_t selectedScene = 0;
    {
        std::unique_lock<std::mutex> layersLock(m.layersMutex);
        const auto countsAgree = [&] { return !m.layers.empty() && layerPaths.size() == m.layers.size(); };
        bool drawLayers = countsAgree();

        // The scene paths are drawn from the latest scene data, also data rewritten without
        // displayChanged: one rebuild per paint (it rebuilds only what changed), without
        // holding layersMutex, which the rebuild takes itself; the counts are read again after.
        // A pad opened over drawing data that no action announced builds its paths here too.
        if (component != nullptr && !m.layers.empty())
        {
            const bool anyScene = std::any_of(m.layers.begin(), m.layers.end(),
                                              [](const auto& e) { return e != nullptr && !e->scenes.empty(); });
            if (anyScene || !drawLayers)
            {
                layersLock.unlock();
                _updateAllGeometry(*component);
                layersLock.lock();
                drawLayers = countsAgree();
            }
        }

        selectedLayer = m.selectedLayer;
        selectedScene = m.selectedScene;
        for (std::size_t n = 0; drawLayers && n < m.layers.size(); ++n)
        {
            const auto* entry = m.layers[n].get();
            if (entry == nullptr)
                continue;
            layerMarks.push_back({ n, entry->hit.get(), entry->x.get(), entry->y.get(), sceneMarks.size(), 0 });
            for (std::size_t i = 0; i < entry->scenes.size(); ++i)
            {
                auto* data = entry->scenes[i].get();
                if (data == nullptr)
                    continue;
                // The 128 points always exist: a scene without recorded motion shows at the
                // bottom-left corner.
                std::lock_guard<std::mutex> dataLock(data->mutex);
                sceneMarks.push_back({ i, data->points[0], selectedLayer == n && selectedScene == i });
            }
            layerMarks.back().sceneEnd = sceneMarks.size();
        }
    }

    const bool displayLayers = m.displayLayers.get();
    const bool displayScenes = m.displayScenes.get();
    const juce::Font labelFont = scheme.font(10.0f);

    // A scene's label at its first point and its path, the selected one wider.
    const auto drawScene = [&](juce::Graphics& target, const LayerMark& layer, const SceneMark& scene) {
        juce::String label;
        if (displayScenes)
            label << "scene: "
                  << (scene.index == 0 ? juce::String("main") : juce::String(static_cast<juce::uint64>(scene.index + 1)))
                  << "\n";
        if (displayLayers)
            label << "layer: " << layerName(layer.index == 0 ? 0 : layer.index + 1);
        target.setColour(dimColour);
        target.setFont(labelFont);
        target.drawFittedText(label, toPixel(w * scene.first.first), toPixel((1.0f - scene.first.second) * h), 200,
                              16, juce::Justification::topLeft, 2, 1.0f);

        // A path that is missing (the scene list grew since the rebuild) waits for the next.
        const auto& paths = layerPaths[layer.index].paths;
        if (scene.index < paths.size())
            target.strokePath(paths[scene.index], juce::PathStrokeType(scene.selected ? 1.0f : 0.5f));
    };

    // The crosshairs below the scenes, the selected scene on top.
    for (const auto& layer : layerMarks)
        if (layer.hit)
            drawCrosshair(g, w, h, layer.x, 1.0f - layer.y, dimColour,
                          displayLayers ? layerName(layer.index) : juce::String("out"), true);

    if (!layerMarks.empty())
    {
        // Kept in the context's physical pixels: an image of the logical size would be
        // stretched, and its thin lines blurred, on a scaled display.
        auto& cache = sceneImage;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int imageWidth = std::max(juce::roundToInt(static_cast<float>(wi) * scale), 1);
        const int imageHeight = std::max(juce::roundToInt(static_cast<float>(hi) * scale), 1);
        const bool sameSize = cache.image.getWidth() == imageWidth && cache.image.getHeight() == imageHeight &&
                              cache.scale == scale;
        const bool current = sameSize && cache.version == sceneImageVersion && cache.selectedLayer == selectedLayer &&
                             cache.selectedScene == selectedScene && cache.displayLayers == displayLayers &&
                             cache.displayScenes == displayScenes && cache.colour == dimColour.getARGB() &&
                             cache.typeface == labelFont.getTypefacePtr();
        if (!current)
        {
            if (cache.image.getWidth() != imageWidth || cache.image.getHeight() != imageHeight)
                cache.image = juce::Image(juce::Image::ARGB, imageWidth, imageHeight, true);
            else
                cache.image.clear(cache.image.getBounds());
            juce::Graphics imageGraphics(cache.image);
            imageGraphics.addTransform(juce::AffineTransform::scale(scale));
            for (const auto& layer : layerMarks)
                for (std::size_t k = layer.sceneBegin; k < layer.sceneEnd; ++k)
                    if (!sceneMarks[k].selected)
                        drawScene(imageGraphics, layer, sceneMarks[k]);
            cache.version = sceneImageVersion;
            cache.scale = scale;
            cache.selectedLayer = selectedLayer;
            cache.selectedScene = selectedScene;
            cache.displayLayers = displayLayers;
            cache.displayScenes = displayScenes;
            cache.colour = dimColour.getARGB();
            cache.typeface = labelFont.getTypefacePtr();
        }
        g.setOpacity(1.0f);
        g.drawImageTransformed(cache.image, juce::AffineTransform::scale(1.0f / scale));

        for (const auto& layer : layerMarks)
            for (std::size_t k = layer.sceneBegin; k < layer.sceneEnd; ++k)
                if (sceneMarks[k].selected)
                    drawScene(g, layer, sceneMarks[k]);
    }

    // 5. The current layer's mixed motion.
    g.setColour(layerColour);
    g.strokePath(currentPath, juce::PathStrokeType(1.0f));

    // 6. Transform motions.
    g.setColour(motionColour);
    for (const auto& path : currentLayerPaths)
        g.strokePath(path, juce::PathStrokeType(1.0f));

    // 7. Their names.
    g.setColour(motionColour);
    {
        std::lock_guard<std::mutex> motionsLock(m.currentLayerDataMutex);
        g.setFont(scheme.font(10.0f));
        for (const auto& entry : m.currentLayerData)
        {
            if (entry == nullptr)
                continue;
            std::pair<float, float> first;
            {
                std::lock_guard<std::mutex> dataLock(entry->visualisation.mutex);
                first = entry->visualisation.points[0];
            }
            g.drawFittedText(entry->name, toPixel(w * first.first), toPixel((1.0f - first.second) * h), 100, 16,
                             juce::Justification::topLeft, 2, 1.0f);
        }
    }

    // 8. Overlay text.
    if (!m.overlayText.value.empty())
    {
        g.setColour(scheme.colors[2].withAlpha(0.33f));
        g.setFont(scheme.font(h));
        g.drawFittedText(m.overlayText.value, 0, 0, wi, hi, juce::Justification::centred, 1, 1.0f);
    }

    // 9. The veil of a disabled pad.
    if (!m.enabled.get())
    {
        g.setColour(scheme.colors[0].withAlpha(0.5f));
        g.fillRoundedRectangle(frame, 10.0f);
    }
}

} // namespace orvalund::View
