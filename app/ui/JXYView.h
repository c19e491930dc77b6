#pragma once

#include "app/ui/XYViewModel.h"
#include "extras/Timer.h"
#include "framework/core/Action.h"
#include "framework/core/ViewBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvalund::View
{

// The performer's surface: turns hits into the pad's touch values and draws the pad from its
// view model (frame, touch and layer crosshairs, every scene's recorded path, the current
// motion, the transform motions, the overlay text and the veil of a disabled pad).
//
// The view model is written from many threads, the processing thread among them. The view's
// functions on its actions only raise a flag and, while the pad rests, signal the view's own
// frame clock: a thread that sends the message thread one coalesced message at most once a
// display frame (60 times a second), and none while nothing is signalled. The processing
// thread must not post; signalling allocates nothing and takes no lock. On each frame the
// message thread takes the flags: it brings the paths up to date, reads what the paint shows
// into a frame and repaints only where that frame differs from the one before (the
// crosshairs' strips, a changed path's bounds), over a cached picture of the scenes that are
// not selected and images of the strokes that did not change; while something moves it asks
// the clock for the next frame. A pad that is not shown (the main view keeps one per layout)
// takes its flags and does nothing else.
//
// Paths, the frame, the component and the hit memory belong to the message thread.
class XYView : public Vantaform::ViewBase
{
public:
    explicit XYView(ViewModel::XYView& model);
    ~XYView() override;

    struct LayerPath
    {
        std::vector<juce::Path> paths;
    };

    // Brings every path and the frame up to date in the component's size and repaints what
    // changed; a scene path whose points did not change since the previous call is kept.
    // Takes layersMutex, then currentLayerDataMutex, then one drawing data's mutex at a time,
    // only to copy the points.
    void _updateAllGeometry(juce::Component& c);

    // What the display timer does: when any flag was raised since the last run, the paths
    // and the frame are brought up to date and what changed is repainted; the frame alone
    // otherwise (the layers' outputs change without any action). Message thread only.
    void _runPendingUpdates();

    // How often the geometry was rebuilt; for diagnostics and tests.
    std::uint64_t getGeometryRebuildCount() const { return geometryRebuilds; }
    // Whether frames at the display rate run; false for a pad at rest. Message thread.
    bool isTakingFrames() const { return takingFrames.load(); }
    // How many frames woke the message thread; for diagnostics and tests.
    std::uint64_t getFrameCount() const { return framesTaken; }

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

    // The ceiling for what moves.
    static constexpr int displayRateHz = 60;
    // Frames at the display rate after the last change before the pad comes to rest: what
    // moves keeps its frames between two changes.
    static constexpr int lingerFrames = 3;
    static constexpr int maxRepaintAreas = 24;

private:
    void _init(juce::Component& c);
    void _paint(juce::Component& c, juce::Graphics& g);

    void _hitDown(const Vantaform::Hit& hit);
    void _hitChange(const Vantaform::Hit& hit);
    void _hitUp(const Vantaform::Hit& hit);

    // Any thread: raises a flag and, when no frames run, signals the frame clock.
    void _raise(std::atomic<bool>& flag);
    bool _anyPending() const;
    // Message thread: one frame, sent by the frame clock.
    void _tick();
    // Returns whether anything was repainted. `repaint` false: the caller paints everything.
    bool _update(juce::Component& c, bool rebuild, bool repaint);
    void _rebuildGeometry(juce::Component& c);

    class Waker : public juce::AsyncUpdater
    {
    public:
        explicit Waker(XYView& v) : view(v) {}
        ~Waker() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { view._tick(); }

    private:
        XYView& view;
    };

    // Follows whether the pad is shown: it and every parent visible, on a window or not. The
    // watcher listens to the whole parent chain; its own idea of showing needs a window.
    class VisibilityWatcher : public juce::ComponentMovementWatcher
    {
    public:
        VisibilityWatcher(XYView& v, juce::Component& c) : juce::ComponentMovementWatcher(&c), view(v) {}
        void componentMovedOrResized(bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override {}
        void componentVisibilityChanged(juce::Component& c) override
        {
            juce::ComponentMovementWatcher::componentVisibilityChanged(c);
            view._visibilityChanged();
        }
        void componentParentHierarchyChanged(juce::Component& c) override
        {
            juce::ComponentMovementWatcher::componentParentHierarchyChanged(c);
            view._visibilityChanged();
        }

    private:
        XYView& view;
    };
    // Message thread.
    void _visibilityChanged();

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

    // Every scene but the selected one, with its label, drawn once into an image in the
    // context's physical pixels and drawn again only when one of them, the selection, the
    // size, the scale or the look changed: many layers of many scenes cost far more than a
    // frame to draw each time.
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
    // Where the scene image has ink; nothing is drawn from it elsewhere.
    juce::Rectangle<int> sceneImageInk;
    // The image's tiles that hold ink, in the component's (logical) pixels.
    juce::RectangleList<int> sceneImageTiles;

    // A stroke (the frame, the selected scene, the current motion, a transform motion), drawn
    // once into an image of an area that holds its ink (or a part of it) in physical pixels
    // and drawn from there while it stays the same: a repainted strip across the pad would
    // rasterise the whole path again each frame, and where the strip cuts it the pixels
    // beside the cut could round apart. Blending one stroke's image over the picture gives the
    // very pixels stroking it there gives, as long as the image is cut where a whole paint
    // cuts the stroke; two strokes in one image would not.
    struct StrokeImage
    {
        juce::Image image;
        juce::Path path;
        juce::Rectangle<int> area; // physical pixels, from the component's origin
        float scale = 0.0f;
        float thickness = 0.0f;
        juce::uint32 colour = 0;
        // The tiles of `area` that hold ink, in the component's (logical) pixels.
        juce::RectangleList<int> tiles;
    };
    // The selected scene, the current motion, then the transform motions.
    std::vector<StrokeImage> strokeImages;
    // The frame's bands along the top, bottom, left and right edges.
    std::array<StrokeImage, 4> frameImages;
    juce::Path framePath;
    // Draws the stroke's ink within `area` (logical pixels).
    void _drawStroke(juce::Graphics& g, StrokeImage& cache, const juce::Path& path, float thickness,
                     juce::Colour colour, juce::Rectangle<int> area);

    struct LayerMark
    {
        std::size_t index;
        bool hit;
        float x;
        float y;
        std::size_t sceneBegin;
        std::size_t sceneEnd;
        bool operator==(const LayerMark&) const = default;
    };
    struct SceneMark
    {
        std::size_t index;
        std::pair<float, float> first;
        bool selected;
        bool operator==(const SceneMark&) const = default;
    };
    struct MotionMark
    {
        juce::String name;
        std::pair<float, float> first;
        bool operator==(const MotionMark&) const = default;
    };

    // Everything one paint shows besides the paths, read from the view model on the message
    // thread. The paint draws the frame, so every pixel it puts anywhere matches the frame
    // that the repainted areas were worked out for.
    struct Frame
    {
        int width = -1;
        int height = -1;
        juce::uint32 layerColour = 0;
        juce::uint32 dimColour = 0;
        juce::uint32 motionColour = 0;
        juce::uint32 textColour = 0;
        juce::uint32 veilColour = 0;
        juce::Typeface::Ptr typeface;
        bool transformActive = false;
        bool holdModeActive = false;
        bool enabled = true;
        bool displayLayers = true;
        bool displayScenes = true;
        std::string overlayText;
        std::uint64_t selectedLayer = 0;
        std::uint64_t selectedScene = 0;
        bool touchShown = false;
        float touchX = 0.0f;
        float touchY = 0.0f;
        std::vector<LayerMark> layers;
        std::vector<SceneMark> scenes;
        std::vector<MotionMark> motions;

        bool sameLook(const Frame& o) const;
    };
    Frame frame;
    Frame nextFrame;
    bool frameValid = false;

    // Reads the frame; false when the view model's layers no longer match the paths.
    bool _readFrame(Frame& f, const juce::Component& c);

    // Where the paths that the last rebuild changed lay and lie now; everything when the
    // shape or the size changed.
    juce::RectangleList<int> changedAreas;
    bool changedEverything = false;

    std::uint64_t geometryRebuilds = 0;
    std::uint64_t framesTaken = 0;
    bool lastUpdateChanged = false;
    bool partlyRepainted = false;
    std::atomic<bool> pendingAll { false };
    std::atomic<bool> pendingCurrent { false };
    std::atomic<bool> pendingFrame { false };
    // Set by the message thread while frames at the display rate run, which take every flag.
    std::atomic<bool> takingFrames { false };
    // Whether the pad is shown. A hidden pad's raises only raise their flags: it takes no
    // frames and wakes nothing until it is shown again.
    std::atomic<bool> shown { true };
    std::unique_ptr<VisibilityWatcher> visibilityWatcher;
    Waker waker { *this };
    // Signalled by raises while no frames run, by each frame that asks for the next and by
    // itself over quiet frames; triggers the waker from its own thread at most once a display
    // frame. A thread of the view's own rather than a JUCE timer: JUCE's timer thread wakes
    // several times for each callback. Stopped first in the destructor.
    Tessvar::Timer frameClock;
    // Frames in a row with nothing raised since the last wake; the clock's thread only.
    int quietFrames = 0;

public:
    // Declared last: unsubscribed first, before anything they touch goes.
    Vantaform::ActionFunction action_updateUI;
    Vantaform::ActionFunction action_updateCurrentVisualisation_new;
    // The touch, the colour and the switches the paint shows; their writers perform these.
    Vantaform::ActionFunction action_updateFrame;
};

} // namespace orvalund::View
