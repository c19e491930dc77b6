#include "app/ui/JXYView.h"

#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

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

// Where a label can put ink.
juce::Rectangle<int> labelArea(int x, int y, int width, int height)
{
    // Glyphs may reach a little past the box they are fitted into.
    return juce::Rectangle<int>(x, y, width, height).expanded(6);
}

juce::Rectangle<int> crosshairLabelArea(float w, float h, float px, bool labelAtTop)
{
    return labelArea(toPixel(w * px) + 3, labelAtTop ? 2 : toPixel(h) - 12, 200, 20);
}

// A crosshair's strips: across the pad and down it, each 11 pixels wide around its line (the
// 1.5 wide lines and the 6 wide ring lie within both).
struct CrosshairStrips
{
    juce::Rectangle<int> across, down;
};

CrosshairStrips crosshairStrips(float w, float h, float px, float py)
{
    const int y = toPixel(std::floor(h * py));
    const int x = toPixel(std::floor(w * px));
    return { { 0, y - 5, toPixel(w), 11 }, { x - 5, 0, 11, toPixel(h) } };
}

void drawCrosshair(juce::Graphics& g, float w, float h, float px, float py, juce::Colour colour,
                   const juce::String& label, bool labelAtTop)
{
    // JUCE rasterises a path over the whole clip's height and then cuts it against every piece
    // of the clip; clipped first to the strip its ink lies in, the same pixels cost a fraction.
    // Only while that clip still spans the shape's width: ink past a clip's side is pinned to
    // its last pixel, which would then round apart from a whole paint.
    const auto within = [&g](juce::Rectangle<int> strip, float left, float right, const auto& draw) {
        g.saveState();
        const bool shows = g.reduceClipRegion(strip);
        const auto clip = g.getClipBounds();
        const bool spans = static_cast<float>(clip.getX()) <= std::floor(left) - 1.0f &&
                           static_cast<float>(clip.getRight()) >= std::ceil(right) + 1.0f;
        if (shows && spans)
            draw();
        g.restoreState();
        if (shows && !spans)
            draw();
    };
    const CrosshairStrips strips = crosshairStrips(w, h, px, py);
    g.setColour(colour);
    within(strips.across, 1.0f, w - 1.0f, [&] { g.drawLine(1.0f, h * py, w - 1.0f, h * py, 1.5f); });
    within(strips.down, w * px - 0.75f, w * px + 0.75f, [&] { g.drawLine(w * px, 1.0f, w * px, h - 1.0f, 1.5f); });
    within(strips.across.getIntersection(strips.down), w * px - 3.75f, w * px + 3.75f,
           [&] { g.drawEllipse(w * px - 3.0f, h * py - 3.0f, 6.0f, 6.0f, 1.5f); });

    // Laid out only where it shows.
    if (!g.clipRegionIntersects(crosshairLabelArea(w, h, px, labelAtTop)))
        return;
    g.setFont(Vantaform::ColorScheme::instance().font(11.0f));
    g.setColour(schemeColour(2));
    const int top = labelAtTop ? 2 : toPixel(h) - 12;
    g.drawFittedText(label, toPixel(w * px) + 3, top, 200, 20, juce::Justification::topLeft, 0, 1.0f);
}

// Where a crosshair can put ink: its two strips and its label.
void addCrosshairArea(juce::RectangleList<int>& areas, float w, float h, float px, float py, bool labelAtTop)
{
    const CrosshairStrips strips = crosshairStrips(w, h, px, py);
    areas.add(strips.across);
    areas.add(strips.down);
    areas.add(crosshairLabelArea(w, h, px, labelAtTop));
}

juce::Rectangle<int> sceneLabelArea(float w, float h, const std::pair<float, float>& first)
{
    return labelArea(toPixel(w * first.first), toPixel((1.0f - first.second) * h), 200, 16);
}

juce::Rectangle<int> motionLabelArea(float w, float h, const std::pair<float, float>& first)
{
    return labelArea(toPixel(w * first.first), toPixel((1.0f - first.second) * h), 100, 16);
}

// The stroke (at most 1 wide), its mitred corners and the smoothing around it.
juce::Rectangle<int> pathArea(const juce::Path& path)
{
    if (path.isEmpty())
        return {};
    return path.getBounds().getSmallestIntegerContainer().expanded(3);
}

// The tiles of `area` (the image's own pixels, placed at `origin` in physical pixels) that
// hold any ink, in the component's logical pixels, each row of tiles as merged runs. A kept
// image is mostly transparent, and blending a transparent pixel leaves the pixel under it as
// it was: drawn only within these, the picture is the same for a fraction of the work.
juce::RectangleList<int> inkTiles(const juce::Image& image, juce::Rectangle<int> area, juce::Point<int> origin,
                                  float scale)
{
    constexpr int tile = 32;
    juce::RectangleList<int> tiles;
    area = area.getIntersection(image.getBounds());
    if (area.isEmpty())
        return tiles;
    const juce::Image::BitmapData data(image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    jassert(data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4);
    const auto add = [&](int x, int y, int width, int height) {
        const auto physical = juce::Rectangle<int>(x, y, width, height) + origin;
        tiles.addWithoutMerging((physical.toFloat() / scale).getSmallestIntegerContainer());
    };
    for (int ty = 0; ty < area.getHeight(); ty += tile)
    {
        const int th = std::min(tile, area.getHeight() - ty);
        int runStart = -1;
        for (int tx = 0; tx < area.getWidth(); tx += tile)
        {
            const int tw = std::min(tile, area.getWidth() - tx);
            bool ink = false;
            for (int y = ty; y < ty + th && !ink; ++y)
            {
                const auto* line = reinterpret_cast<const juce::uint32*>(data.getLinePointer(y)) + tx;
                ink = std::any_of(line, line + tw, [](juce::uint32 pixel) { return pixel != 0; });
            }
            if (ink && runStart < 0)
                runStart = tx;
            else if (!ink && runStart >= 0)
            {
                add(runStart, ty, tx - runStart, th);
                runStart = -1;
            }
        }
        if (runStart >= 0)
            add(runStart, ty, area.getWidth() - runStart, th);
    }
    return tiles;
}

// A pad in a layout that is not shown. (Whether the window is minimised costs a round trip to
// the display server on X11: not asked.)
bool isHidden(const juce::Component& c)
{
    for (const auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isVisible())
            return true;
    return false;
}

} // namespace

XYView::XYView(ViewModel::XYView& model)
    : viewModel(model),
      action_updateUI([this] { _raise(pendingAll); }),
      action_updateCurrentVisualisation_new([this] { _raise(pendingCurrent); }),
      action_updateFrame([this] { _raise(pendingFrame); })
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

    // A frame with nothing raised changes nothing: the quiet ones before the pad comes to rest
    // are counted here, so that the message thread is woken for work and once more at rest.
    frameClock.setSignalled(
        [this] {
            if (!_anyPending() && shown.load() && ++quietFrames < lingerFrames)
            {
                frameClock.signal();
                return;
            }
            quietFrames = 0;
            waker.triggerAsyncUpdate();
        },
        1000 / displayRateHz);

    action_updateUI.subscribeWithoutUpdateTo(viewModel.displayChanged);
    action_updateUI.subscribeWithoutUpdateTo(viewModel.holdModeActive.action);
    action_updateUI.subscribeWithoutUpdateTo(viewModel.transformActive.action);
    action_updateCurrentVisualisation_new.subscribeWithoutUpdateTo(viewModel.currentVisualisationChanged);
    for (auto* action : { &viewModel.touchX.action, &viewModel.touchY.action, &viewModel.touchHit.action,
                          &viewModel.hue.action, &viewModel.enabled.action, &viewModel.displayLayers.action,
                          &viewModel.displayScenes.action, &viewModel.layerOutputsChanged })
        action_updateFrame.subscribeWithoutUpdateTo(*action);
}

XYView::~XYView()
{
    frameClock.stop();
}

void XYView::_init(juce::Component& c)
{
    c.setPaintingIsUnclipped(true);
    component = &c;
    visibilityWatcher = std::make_unique<VisibilityWatcher>(*this, c);
    shown.store(!isHidden(c));
    // Takes what was raised before the view had its component.
    frameClock.signal();
}

void XYView::_visibilityChanged()
{
    auto* c = component.getComponent();
    const bool nowShown = c != nullptr && !isHidden(*c);
    // Shown again: what was raised meanwhile is taken as one wake.
    if (!shown.exchange(nowShown) && nowShown)
        frameClock.signal();
}

void XYView::_raise(std::atomic<bool>& flag)
{
    flag.store(true);
    if (!shown.load())
        return;
    // While frames run, the next one takes the flag.
    if (!takingFrames.load())
        frameClock.signal();
}

bool XYView::_anyPending() const
{
    return pendingAll.load() || pendingCurrent.load() || pendingFrame.load();
}

void XYView::_tick()
{
    ++framesTaken;
    // Raised flags are taken by this frame or by the next it asks for.
    takingFrames.store(true);
    const bool any = _anyPending();
    lastUpdateChanged = false;
    _runPendingUpdates();
    // Woken with nothing raised only once the clock counted the quiet frames: at rest. Where a
    // repainted area's left edge cut a half-covered run of pixels (a crosshair's line), JUCE
    // blended that pixel alone and rounded it one level apart from the run: the pad at rest is
    // painted whole, exactly as one paint draws it.
    const bool active = any || lastUpdateChanged;
    if (!active && partlyRepainted)
        if (auto* c = component.getComponent())
        {
            partlyRepainted = false;
            c->repaint();
        }
    if (active && shown.load())
    {
        frameClock.signal();
        return;
    }
    // At rest, or hidden: no frame asked for. A flag raised before its writer could see that
    // no frames run is taken by one more frame; any later one signals the clock itself.
    takingFrames.store(false);
    if (_anyPending() && shown.load())
    {
        takingFrames.store(true);
        frameClock.signal();
    }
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
    // The pad is disabled while a fade runs, which may start while it is held: the release
    // ends that touch all the same, or it would stay held until the next press.
    if (!viewModel.enabled.get() && !viewModel.touchHit.get())
        return;
    viewModel.touchHit.set(false);
}

// ---------------------------------------------------------------------------------------------
// Geometry

void XYView::_updateAllGeometry(juce::Component& c)
{
    _update(c, true, true);
}

void XYView::_rebuildGeometry(juce::Component& c)
{
    const auto w = static_cast<float>(c.getWidth());
    const auto h = static_cast<float>(c.getHeight());
    auto& m = viewModel;

    // The points are copied under the locks and the paths built after: the processing thread
    // takes layersMutex too, and must not wait for path building. The previous copy tells
    // which paths changed.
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

    // Paths are rebuilt only where their points changed, and where they lay and lie now is
    // repainted; the scene image is drawn anew when a scene other than the selected one
    // changed.
    const bool sameShape = s.sceneCounts == p.sceneCounts && s.width == p.width && s.height == p.height &&
                           p.points.size() >= s.points.size() - motionCount - 1;
    if (!sameShape)
        changedEverything = true;
    const auto unchanged = [&](std::size_t k) {
        return sameShape && k < p.points.size() && s.present[k] == p.present[k] && s.points[k] == p.points[k];
    };
    const auto rebuild = [&](juce::Path& path, std::size_t k, float thickness) {
        changedAreas.add(pathArea(path));
        if (s.present[k] != 0)
            buildPath(path, s.points[k], thickness, w, h);
        else
            path.clear();
        changedAreas.add(pathArea(path));
    };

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
            else if (unchanged(k))
                continue;
            rebuild(paths[i], k, 0.5f);
            if (n != s.selectedLayer || i != s.selectedScene)
                ++sceneImageVersion;
        }
    }
    if (!sameShape)
        ++sceneImageVersion;

    // The transform motions and the current motion follow the scenes in both copies only when
    // both have as many motions.
    const bool sameMotions = sameShape && p.points.size() == s.points.size();
    const std::size_t oldMotions = currentLayerPaths.size();
    currentLayerPaths.resize(motionCount);
    for (std::size_t i = 0; i < motionCount; ++i, ++k)
    {
        if (i >= oldMotions)
            reserveFor(currentLayerPaths[i]);
        else if (sameMotions && unchanged(k))
            continue;
        rebuild(currentLayerPaths[i], k, 0.5f);
    }
    if (!(sameMotions && unchanged(k)))
        rebuild(currentPath, k, 1.0f);
}

void XYView::_runPendingUpdates()
{
    const bool all = pendingAll.exchange(false);
    const bool current = pendingCurrent.exchange(false);
    const bool frameOnly = pendingFrame.exchange(false);
    auto* c = component.getComponent();
    if (c == nullptr)
    {
        if (all || current || frameOnly)
            dataChanged();
        return;
    }
    // A hidden pad leaves its paths and frame as they are; the first paint once it is shown
    // brings them up to date and draws it whole.
    if (isHidden(*c))
    {
        frameValid = false;
        return;
    }
    _update(*c, all || current, true);
}

bool XYView::Frame::sameLook(const Frame& o) const
{
    if (width != o.width || height != o.height || layerColour != o.layerColour || dimColour != o.dimColour ||
        motionColour != o.motionColour || textColour != o.textColour || veilColour != o.veilColour ||
        typeface != o.typeface || transformActive != o.transformActive || holdModeActive != o.holdModeActive ||
        enabled != o.enabled || displayLayers != o.displayLayers || displayScenes != o.displayScenes ||
        overlayText != o.overlayText || selectedLayer != o.selectedLayer || selectedScene != o.selectedScene ||
        layers.size() != o.layers.size() || scenes.size() != o.scenes.size() || motions.size() != o.motions.size())
        return false;
    for (std::size_t n = 0; n < layers.size(); ++n)
        if (layers[n].index != o.layers[n].index || layers[n].sceneBegin != o.layers[n].sceneBegin ||
            layers[n].sceneEnd != o.layers[n].sceneEnd)
            return false;
    for (std::size_t k = 0; k < scenes.size(); ++k)
        if (scenes[k].index != o.scenes[k].index || scenes[k].selected != o.scenes[k].selected)
            return false;
    for (std::size_t k = 0; k < motions.size(); ++k)
        if (motions[k].name != o.motions[k].name)
            return false;
    return true;
}

bool XYView::_readFrame(Frame& f, const juce::Component& c)
{
    auto& m = viewModel;
    const auto& scheme = Vantaform::ColorScheme::instance();
    f.width = c.getWidth();
    f.height = c.getHeight();
    const juce::Colour accent = scheme.colors[1];
    const juce::Colour layerColour = accent.withHue(m.hue.get() + accent.getHue());
    f.layerColour = layerColour.getARGB();
    f.dimColour = scheme.colors[2].withAlpha(0.5f).darker(0.1f).getARGB();
    f.motionColour = layerColour.withSaturation(0.5f).getARGB();
    f.textColour = scheme.colors[2].getARGB();
    f.veilColour = scheme.colors[0].withAlpha(0.5f).getARGB();
    f.typeface = scheme.font(10.0f).getTypefacePtr();
    f.transformActive = m.transformActive.get();
    f.holdModeActive = m.holdModeActive.get();
    f.enabled = m.enabled.get();
    f.displayLayers = m.displayLayers.get();
    f.displayScenes = m.displayScenes.get();
    if (f.overlayText != m.overlayText.value)
        f.overlayText = m.overlayText.value;

    // Touch values back into range; only a value that is still the one read is replaced, so
    // a concurrent writer's newer value is never overwritten.
    for (auto* value : { &m.touchX.value, &m.touchY.value })
    {
        float v = value->load();
        const float clamped = clampUnit(v);
        if (clamped != v)
            value->compare_exchange_strong(v, clamped);
    }
    f.touchShown = m.touchHit.get() && !f.transformActive;
    f.touchX = clampUnit(m.touchX.get());
    f.touchY = 1.0f - clampUnit(m.touchY.get());

    // The layers as the paths were built from them: their outputs live, their scenes' first
    // points from the same copy as the paths.
    f.layers.clear();
    f.scenes.clear();
    bool agree = true;
    {
        std::lock_guard<std::mutex> layersLock(m.layersMutex);
        f.selectedLayer = m.selectedLayer;
        f.selectedScene = m.selectedScene;
        const auto& s = snapshot;
        agree = m.layers.size() == s.sceneCounts.size() && layerPaths.size() == s.sceneCounts.size();
        for (std::size_t n = 0; agree && n < m.layers.size(); ++n)
        {
            const auto* entry = m.layers[n].get();
            agree = (entry == nullptr ? 0 : entry->scenes.size()) == s.sceneCounts[n];
        }
        std::size_t k = 0;
        for (std::size_t n = 0; agree && n < m.layers.size(); ++n)
        {
            const auto* entry = m.layers[n].get();
            if (entry == nullptr)
                continue;
            f.layers.push_back({ n, entry->hit.get(), entry->x.get(), entry->y.get(), f.scenes.size(), 0 });
            for (std::size_t i = 0; i < s.sceneCounts[n]; ++i, ++k)
                if (s.present[k] != 0)
                    f.scenes.push_back({ i, s.points[k][0], f.selectedLayer == n && f.selectedScene == i });
            f.layers.back().sceneEnd = f.scenes.size();
        }
        if (!agree)
        {
            f.layers.clear();
            f.scenes.clear();
        }
    }

    std::size_t motions = 0;
    {
        std::lock_guard<std::mutex> motionsLock(m.currentLayerDataMutex);
        for (const auto& entry : m.currentLayerData)
        {
            if (entry == nullptr)
                continue;
            if (motions == f.motions.size())
                f.motions.emplace_back();
            auto& mark = f.motions[motions++];
            if (mark.name.toStdString() != entry->name)
                mark.name = juce::String(entry->name);
            std::lock_guard<std::mutex> dataLock(entry->visualisation.mutex);
            mark.first = entry->visualisation.points[0];
        }
    }
    f.motions.resize(motions);
    return agree;
}

bool XYView::_update(juce::Component& c, bool rebuild, bool repaint)
{
    changedAreas.clear();
    changedEverything = false;
    if (rebuild || !frameValid || frame.width != c.getWidth() || frame.height != c.getHeight())
        _rebuildGeometry(c);
    // Layers replaced since the paths were built: once more, and when the writer is still at
    // it, no layers in this frame (its announcement brings the next).
    if (!_readFrame(nextFrame, c))
    {
        _rebuildGeometry(c);
        _readFrame(nextFrame, c);
    }

    const Frame& was = frame;
    const Frame& now = nextFrame;
    const auto w = static_cast<float>(now.width);
    const auto h = static_cast<float>(now.height);
    bool everything = changedEverything || !frameValid || !was.sameLook(now);
    juce::RectangleList<int>& areas = changedAreas;
    if (!everything)
    {
        if (was.touchShown != now.touchShown || was.touchX != now.touchX || was.touchY != now.touchY)
        {
            if (was.touchShown)
                addCrosshairArea(areas, w, h, was.touchX, was.touchY, false);
            if (now.touchShown)
                addCrosshairArea(areas, w, h, now.touchX, now.touchY, false);
        }
        for (std::size_t n = 0; n < now.layers.size(); ++n)
        {
            const auto& a = was.layers[n];
            const auto& b = now.layers[n];
            if (a == b)
                continue;
            if (a.hit)
                addCrosshairArea(areas, w, h, a.x, 1.0f - a.y, true);
            if (b.hit)
                addCrosshairArea(areas, w, h, b.x, 1.0f - b.y, true);
        }
        for (std::size_t k = 0; k < now.scenes.size(); ++k)
            if (was.scenes[k].first != now.scenes[k].first)
            {
                areas.add(sceneLabelArea(w, h, was.scenes[k].first));
                areas.add(sceneLabelArea(w, h, now.scenes[k].first));
            }
        for (std::size_t k = 0; k < now.motions.size(); ++k)
            if (was.motions[k].first != now.motions[k].first)
            {
                areas.add(motionLabelArea(w, h, was.motions[k].first));
                areas.add(motionLabelArea(w, h, now.motions[k].first));
            }
    }
    std::swap(frame, nextFrame);
    frameValid = true;

    // JUCE clips every fill to each piece of the repainted region: past a few dozen pieces
    // (many outputs moving at once) one whole paint costs less.
    if (areas.getNumRectangles() > maxRepaintAreas)
        everything = true;
    const bool changed = everything || !areas.isEmpty();
    lastUpdateChanged = changed;
    if (repaint)
    {
        if (everything)
            c.repaint();
        else
            for (const auto& area : areas)
                c.repaint(area);
        partlyRepainted = !everything && (partlyRepainted || changed);
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Paint

void XYView::_drawStroke(juce::Graphics& g, StrokeImage& cache, const juce::Path& path, float thickness,
                         juce::Colour colour, juce::Rectangle<int> logical)
{
    if (path.isEmpty())
    {
        cache = {};
        return;
    }
    if (!g.clipRegionIntersects(logical))
        return;

    // Cut where the component is, as a whole paint cuts the stroke.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = juce::Rectangle<float>(static_cast<float>(frame.width), static_cast<float>(frame.height));
    const juce::Rectangle<int> area = (logical.toFloat() * scale)
                                          .getSmallestIntegerContainer()
                                          .getIntersection((bounds * scale).getSmallestIntegerContainer());
    if (area.isEmpty())
        return;
    if (cache.scale != scale || cache.thickness != thickness || cache.colour != colour.getARGB() ||
        cache.area != area || cache.path != path)
    {
        // Grown, never shrunk, while the path changes from frame to frame.
        if (cache.image.getWidth() < area.getWidth() || cache.image.getHeight() < area.getHeight())
            cache.image = juce::Image(juce::Image::ARGB, std::max(area.getWidth(), cache.image.getWidth()),
                                      std::max(area.getHeight(), cache.image.getHeight()), true);
        else
            cache.image.clear(cache.area.withZeroOrigin());
        juce::Graphics imageGraphics(cache.image);
        imageGraphics.reduceClipRegion(area.withZeroOrigin());
        imageGraphics.addTransform(juce::AffineTransform::scale(scale).translated(static_cast<float>(-area.getX()),
                                                                                  static_cast<float>(-area.getY())));
        imageGraphics.setColour(colour);
        imageGraphics.strokePath(path, juce::PathStrokeType(thickness));
        cache.path = path;
        cache.area = area;
        cache.scale = scale;
        cache.thickness = thickness;
        cache.colour = colour.getARGB();
        cache.tiles = inkTiles(cache.image, area.withZeroOrigin(), area.getPosition(), scale);
    }

    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(logical);
    if (!g.reduceClipRegion(cache.tiles))
        return;
    // A whole pixel offset: copied, never resampled.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.setOpacity(1.0f);
    g.drawImageTransformed(cache.image, juce::AffineTransform::translation(static_cast<float>(area.getX()),
                                                                           static_cast<float>(area.getY()))
                                            .scaled(1.0f / scale));
}

void XYView::_paint(juce::Component& c, juce::Graphics& g)
{
    // The first paint, and the first at a new size, bring the paths and the frame up to date
    // themselves; the whole component is painted then.
    if (!frameValid || frame.width != c.getWidth() || frame.height != c.getHeight())
        _update(c, false, false);

    const Frame& f = frame;
    const auto& scheme = Vantaform::ColorScheme::instance();
    strokeImages.resize(2 + currentLayerPaths.size());
    const int wi = f.width;
    const int hi = f.height;
    const auto w = static_cast<float>(wi);
    const auto h = static_cast<float>(hi);

    // Painting is unclipped for speed; labels near the right and bottom edges must still not
    // spill over the neighbours.
    juce::Graphics::ScopedSaveState clipState(g);
    g.reduceClipRegion(c.getLocalBounds());

    const juce::Colour layerColour(f.layerColour);
    const juce::Colour dimColour(f.dimColour);
    const juce::Colour motionColour(f.motionColour);
    const juce::Rectangle<float> frameRect(0.5f, 0.5f, static_cast<float>(std::max(wi - 1, 0)),
                                           static_cast<float>(std::max(hi - 1, 0)));

    // Only what reaches the repainted areas is drawn: the rest would be clipped away.
    const auto crosshair = [&](float px, float py, juce::Colour colour, const juce::String& label, bool labelAtTop) {
        juce::RectangleList<int> area;
        addCrosshairArea(area, w, h, px, py, labelAtTop);
        if (g.clipRegionIntersects(area.getBounds()))
            drawCrosshair(g, w, h, px, py, colour, label, labelAtTop);
    };
    const auto stroke = [&](juce::Graphics& target, const juce::Path& path, float thickness) {
        if (!path.isEmpty() && target.clipRegionIntersects(pathArea(path)))
            target.strokePath(path, juce::PathStrokeType(thickness));
    };

    // 1. Frame. Its ink lies along the edges, the corners' arcs within 12 pixels: kept in four
    // bands that do not overlap, between which only its straight sides run.
    const juce::Colour frameColour = f.transformActive ? layerColour : juce::Colour(f.textColour);
    const float frameThickness = f.transformActive ? 2.0f : 1.0f;
    constexpr int band = 12;
    if (wi > 2 * band && hi > 2 * band)
    {
        framePath.clear();
        framePath.addRoundedRectangle(frameRect, 10.0f);
        const juce::Rectangle<int> bands[] = { { 0, 0, wi, band },
                                               { 0, hi - band, wi, band },
                                               { 0, band, band, hi - 2 * band },
                                               { wi - band, band, band, hi - 2 * band } };
        for (std::size_t k = 0; k < frameImages.size(); ++k)
            _drawStroke(g, frameImages[k], framePath, frameThickness, frameColour, bands[k]);
    }
    else
    {
        g.setColour(frameColour);
        g.drawRoundedRectangle(frameRect, 10.0f, frameThickness);
    }

    // 2. (The touch values were brought into range when the frame was read.)
    // 3. Touch crosshair.
    if (f.touchShown)
        crosshair(f.touchX, f.touchY, f.holdModeActive ? dimColour : layerColour, "touch", false);

    // 4. Layers: crosshairs, scene labels and scene paths.
    const bool displayLayers = f.displayLayers;
    const bool displayScenes = f.displayScenes;
    const juce::Font labelFont = scheme.font(10.0f);

    // A scene's label at its first point and its path, the selected one wider.
    const auto drawScene = [&](juce::Graphics& target, const LayerMark& layer, const SceneMark& scene) {
        if (!scene.selected)
            sceneImageInk = sceneImageInk.getUnion(sceneLabelArea(w, h, scene.first));
        if (target.clipRegionIntersects(sceneLabelArea(w, h, scene.first)))
        {
            juce::String label;
            if (displayScenes)
                label << "scene: "
                      << (scene.index == 0 ? juce::String("main")
                                           : juce::String(static_cast<juce::uint64>(scene.index + 1)))
                      << "\n";
            if (displayLayers)
                label << "layer: " << layerName(layer.index == 0 ? 0 : layer.index + 1);
            target.setColour(dimColour);
            target.setFont(labelFont);
            target.drawFittedText(label, toPixel(w * scene.first.first), toPixel((1.0f - scene.first.second) * h), 200,
                                  16, juce::Justification::topLeft, 2, 1.0f);
        }

        // A path that is missing (the scene list grew since the rebuild) waits for the next.
        const auto& paths = layerPaths[layer.index].paths;
        if (scene.index >= paths.size())
            return;
        if (scene.selected)
            _drawStroke(target, strokeImages[0], paths[scene.index], 1.0f, dimColour, pathArea(paths[scene.index]));
        else
        {
            target.setColour(dimColour);
            stroke(target, paths[scene.index], 0.5f);
            sceneImageInk = sceneImageInk.getUnion(pathArea(paths[scene.index]));
        }
    };

    // The crosshairs below the scenes, the selected scene on top.
    for (const auto& layer : f.layers)
        if (layer.hit)
            crosshair(layer.x, 1.0f - layer.y, dimColour, displayLayers ? layerName(layer.index) : juce::String("out"),
                      true);

    if (!f.layers.empty())
    {
        // Kept in the context's physical pixels: an image of the logical size would be
        // stretched, and its thin lines blurred, on a scaled display.
        auto& cache = sceneImage;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int imageWidth = std::max(juce::roundToInt(w * scale), 1);
        const int imageHeight = std::max(juce::roundToInt(h * scale), 1);
        const bool sameSize = cache.image.getWidth() == imageWidth && cache.image.getHeight() == imageHeight &&
                              cache.scale == scale;
        const bool current = sameSize && cache.version == sceneImageVersion && cache.selectedLayer == f.selectedLayer &&
                             cache.selectedScene == f.selectedScene && cache.displayLayers == displayLayers &&
                             cache.displayScenes == displayScenes && cache.colour == f.dimColour &&
                             cache.typeface == labelFont.getTypefacePtr();
        if (!current)
        {
            if (cache.image.getWidth() != imageWidth || cache.image.getHeight() != imageHeight)
                cache.image = juce::Image(juce::Image::ARGB, imageWidth, imageHeight, true);
            else
                cache.image.clear(cache.image.getBounds());
            sceneImageInk = {};
            juce::Graphics imageGraphics(cache.image);
            imageGraphics.addTransform(juce::AffineTransform::scale(scale));
            for (const auto& layer : f.layers)
                for (std::size_t k = layer.sceneBegin; k < layer.sceneEnd; ++k)
                    if (!f.scenes[k].selected)
                        drawScene(imageGraphics, layer, f.scenes[k]);
            cache.version = sceneImageVersion;
            cache.scale = scale;
            cache.selectedLayer = f.selectedLayer;
            cache.selectedScene = f.selectedScene;
            cache.displayLayers = displayLayers;
            cache.displayScenes = displayScenes;
            cache.colour = f.dimColour;
            cache.typeface = labelFont.getTypefacePtr();
            sceneImageTiles = inkTiles(cache.image, cache.image.getBounds(), {}, scale);
        }
        if (!sceneImageInk.isEmpty() && g.clipRegionIntersects(sceneImageInk))
        {
            juce::Graphics::ScopedSaveState imageState(g);
            g.reduceClipRegion(sceneImageInk);
            g.reduceClipRegion(sceneImageTiles);
            g.setOpacity(1.0f);
            g.drawImageTransformed(cache.image, juce::AffineTransform::scale(1.0f / scale));
        }

        for (const auto& layer : f.layers)
            for (std::size_t k = layer.sceneBegin; k < layer.sceneEnd; ++k)
                if (f.scenes[k].selected)
                    drawScene(g, layer, f.scenes[k]);
    }

    // 5. The current layer's mixed motion.
    _drawStroke(g, strokeImages[1], currentPath, 1.0f, layerColour, pathArea(currentPath));

    // 6. Transform motions.
    for (std::size_t k = 0; k < currentLayerPaths.size(); ++k)
        _drawStroke(g, strokeImages[2 + k], currentLayerPaths[k], 1.0f, motionColour, pathArea(currentLayerPaths[k]));

    // 7. Their names.
    g.setColour(motionColour);
    g.setFont(scheme.font(10.0f));
    for (const auto& motion : f.motions)
        if (g.clipRegionIntersects(motionLabelArea(w, h, motion.first)))
            g.drawFittedText(motion.name, toPixel(w * motion.first.first), toPixel((1.0f - motion.first.second) * h),
                             100, 16, juce::Justification::topLeft, 2, 1.0f);

    // 8. Overlay text.
    if (!f.overlayText.empty())
    {
        g.setColour(juce::Colour(f.textColour).withAlpha(0.33f));
        g.setFont(scheme.font(h));
        g.drawFittedText(f.overlayText, 0, 0, wi, hi, juce::Justification::centred, 1, 1.0f);
    }

    // 9. The veil of a disabled pad.
    if (!f.enabled)
    {
        g.setColour(juce::Colour(f.veilColour));
        g.fillRoundedRectangle(frameRect, 10.0f);
    }
}

} // namespace orvalund::View
