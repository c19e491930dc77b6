#pragma once

#include "framework/core/Action.h"
#include "framework/core/AutomationRecorder.h"
#include "framework/core/Values.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalund::ViewModel
{

// A text paired with the action its writer performs after changing it.
struct StringValue
{
    std::string value;
    Vantaform::Action action;
};

// The XY pad's shared state: the touch the pad view produces and the drawing data the
// controllers put there. Every pad of every layout reads this one record.
//
// Touch values are pad fractions with y pointing up; the press point alone keeps the
// hit's y-down orientation.
//
// Lock order: layersMutex, then currentLayerDataMutex, then the mutex of one
// AutomationVisualisationData. Entries are replaced only under the matching mutex, so
// a reader holding it never sees an entry freed.
struct XYView
{
    // One per project layer.
    struct LayerData
    {
        Vantaform::AtomicFloatValue x { 0.0f };
        Vantaform::AtomicFloatValue y { 0.0f };
        // The layer's output Hit is non-zero.
        Vantaform::AtomicBoolValue hit { false };
        // One per scene of the layer, in scene order.
        std::vector<std::unique_ptr<Vantaform::AutomationVisualisationData>> scenes;
    };

    // One per displayed transform motion.
    struct CurrentLayerData
    {
        // "move", "rotate & scale" or "flip".
        std::string name;
        Vantaform::AutomationVisualisationData visualisation;
    };

    XYView() = default;
    XYView(const XYView&) = delete;
    XYView& operator=(const XYView&) = delete;

    Vantaform::AtomicFloatValue touchX { 0.0f };
    Vantaform::AtomicFloatValue touchY { 0.0f };
    Vantaform::AtomicBoolValue touchHit { false };

    std::vector<std::unique_ptr<LayerData>> layers;
    std::vector<std::unique_ptr<CurrentLayerData>> currentLayerData;
    Vantaform::AutomationVisualisationData currentVisualisation;

    // Guards `layers` (vector, entries, scene lists) and the two selection indexes.
    std::mutex layersMutex;
    // Guards `currentLayerData`.
    std::mutex currentLayerDataMutex;

    std::uint64_t selectedLayer = 0;
    std::uint64_t selectedScene = 0;

    // Where the current touch was pressed, as the hit gives it: y down, unclamped.
    Vantaform::AtomicFloatValue pressX { 0.0f };
    Vantaform::AtomicFloatValue pressY { 0.0f };
    // Movement since the previous hit, upward positive, within [-1, 1].
    Vantaform::AtomicFloatValue deltaX { 0.0f };
    Vantaform::AtomicFloatValue deltaY { 0.0f };

    // Value read-out; the pad only repaints on displayChanged. Written from the message and
    // the processing thread: read and write it only under displayTextMutex.
    std::string displayText;
    std::mutex displayTextMutex;
    Vantaform::Action displayChanged;
    StringValue overlayText;

    Vantaform::AtomicBoolValue holdModeActive { false };
    Vantaform::AtomicBoolValue transformActive { false };
    // Hue shift of the pad colour as a fraction of a turn.
    Vantaform::AtomicFloatValue hue { 0.0f };
    Vantaform::Action doubleTap;
    // False while a scene transition runs.
    Vantaform::AtomicBoolValue enabled { true };
    Vantaform::AtomicBoolValue displayLayers { true };
    Vantaform::AtomicBoolValue displayScenes { true };
    Vantaform::Action currentVisualisationChanged;
    // Performed after the layers' x, y or hit changed (the visualisation's refresh copies
    // them); the pad takes a frame.
    Vantaform::Action layerOutputsChanged;
    // The edited scene's initial tempo; nothing draws it. A loaded project writes it on the
    // loading thread: read and write it only under tempoTextMutex.
    std::string tempoText;
    std::mutex tempoTextMutex;
};

} // namespace orvalund::ViewModel
