#pragma once

#include "app/ui/XYViewModel.h"
#include "framework/core/Action.h"
#include "framework/core/View.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvalund::View
{

// The performer's surface: turns hits into the pad's touch values and draws the pad from its
// view model (frame, touch and layer crosshairs, every scene's recorded path, the current
// motion, the transform motions, the overlay text and the veil of a disabled pad).
//
// The view model is written from many threads, the processing thread among them, which
// performs displayChanged and currentVisualisationChanged many times a second. The view's
// functions on those actions only raise a flag; a timer of the view at display rate picks the
// flags up on the message thread, so nothing is allocated or posted on the writer's thread
// and the geometry is rebuilt at most once per raised flag.
//
// Paths, the component and the hit memory belong to the message thread.
class XYView : public Vantaform::ViewBase
{
public:
    explicit XYView(ViewModel::XYView& model);
    ~XYView() override;

    struct LayerPath
    {
        std::vector<juce::Path> paths;
    };

    // Brings every path up to date in the component's size; a scene path whose points did not
    // change since the previous call is kept. Takes layersMutex, then currentLayerDataMutex,
    // then one drawing data's mutex at a time, only to copy the points.
    void _updateAllGeometry(juce::Component& c);

    // What the display-rate timer does: a full rebuild when displayChanged, holdModeActive or
    // transformActive was performed since the last run, the current motion's path alone when
    // only currentVisualisationChanged was, and one repaint for both. Message thread only.
    void _runPendingUpdates();

    // How often the geometry was rebuilt; for diagnostics and tests.
    std::uint64_t getGeometryRebuildCount() const { return geometryRebuilds; }

    ViewModel::XYView& viewModel;

    std::vector<LayerPath> layerPaths;
    std::vector<juce::Path> currentLayerPaths;
    juce::Path currentPath;

    // The bridge component, known once the bridge called init. Clears itself when the
    // component goes first, which the bridge allows.
    juce::Component::SafePointer<juce::Component> component;

    using Points = decltype(Vantaform::AutomationVisualisationData::points);

    float lastHitX = 0.0f;
    float lastHitY = 0.0f;

    static constexpr int displayRateHz = 60;

private:
    void _init(juce::Component& c);
    void _paint(juce::Component& c, juce::Graphics& g);
    void _updateCurrentPath(juce::Component& c);

    void _hitDown(const Vantaform::Hit& hit);
    void _hitChange(const Vantaform::Hit& hit);
    void _hitUp(const Vantaform::Hit& hit);

    class DisplayTimer : public juce::Timer
    {
    public:
        explicit DisplayTimer(XYView& v) : view(v) {}
        ~DisplayTimer() override { stopTimer(); }
        void timerCallback() override { view._runPendingUpdates(); }

    private:
        XYView& view;
    };

    // What a rebuild copies under the view model's locks: every scene's points layer by layer,
    // then the transform motions', then the current motion's. Two are kept, the latest and the
    // one before, to find what changed and to reuse their storage.
    struct Snapshot
    {
        std::vector<std::size_t> sceneCounts;
        std::vector<Points> points;
        std::vector<unsigned char> present;
        std::uint64_t selectedLayer = 0;
        std::uint64_t selectedScene = 0;
        float width = -1.0f;
        float height = -1.0f;
    };
    Snapshot snapshot;
    Snapshot previousSnapshot;

    // Every scene but the selected one, with its label, drawn once into an image and drawn
    // again only when one of them, the selection, the size or the look changed: many layers of
    // many scenes cost far more than a frame to draw each time.
    struct SceneImage
    {
        juce::Image image;
        std::uint64_t version = static_cast<std::uint64_t>(-1);
        float scale = 0.0f;
        std::uint64_t selectedLayer = 0;
        std::uint64_t selectedScene = 0;
        bool displayLayers = false;
        bool displayScenes = false;
        juce::uint32 colour = 0;
        juce::Typeface::Ptr typeface;
    };
    SceneImage sceneImage;
    std::uint64_t sceneImageVersion = 0;

    // What one paint read of the layers under layersMutex. Kept to reuse their storage.
    struct LayerMark
    {
        std::size_t index;
        bool hit;
        float x;
        float y;
        std::size_t sceneBegin;
        std::size_t sceneEnd;
    };
    struct SceneMark
    {
        std::size_t index;
        std::pair<float, float> first;
        bool selected;
    };
    std::vector<LayerMark> layerMarks;
    std::vector<SceneMark> sceneMarks;

    std::uint64_t geometryRebuilds = 0;
    std::atomic<bool> pendingAll { false };
    std::atomic<bool> pendingCurrent { false };
    // Runs on the message thread only, so it never races the view's destruction there.
    DisplayTimer displayTimer { *this };

public:
    // Declared last: unsubscribed first, before anything they touch goes.
    Vantaform::ActionFunction action_updateUI;
    Vantaform::ActionFunction action_updateCurrentVisualisation_new;
};

} // namespace orvalund::View
