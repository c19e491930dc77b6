#pragma once

// The screen without a host: a Controller over fake MIDI devices and a project store in
// memory, with JUCE's message thread (the test's own) and hand-driven timers; the root view
// over its view model and a bridge component around it.

#include "app/engine/Controller.h"
#include "app/model/DataModelJSON.h"
#include "app/ui/JApplicationView.h"
#include "app/ui/JMessageThread.h"
#include "app/ui/JSetupControllerServices.h"
#include "framework/juce/JColorScheme.h"
#include "framework/juce/JVantaformComponent.h"

#include "tests/bridge/JBridgeTestSupport.h"
#include "tests/engine/ControllerFixture.h"
#include "tests/support/FakeMIDIDevices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace RootViewTest
{

// A project of `layers` layers with `scenes` scenes each; `shape` adjusts it before it is
// written as text.
inline std::string projectText(std::size_t layers, std::size_t scenes,
                               const std::function<void(orvalund::DataModel&)>& shape = nullptr)
{
    orvalund::DataModel scratch;
    std::vector<std::shared_ptr<orvalund::Layer>> list;
    for (std::size_t l = 0; l < layers; ++l)
    {
        auto layer = std::make_shared<orvalund::Layer>();
        layer->scenes.value.clear();
        for (std::size_t s = 0; s < scenes; ++s)
            layer->scenes.value.push_back(std::make_shared<orvalund::Scene>());
        list.push_back(layer);
    }
    scratch.main.session.group.layers.swapIn(list);
    if (shape)
        shape(scratch);
    return orvalund::projectToText(scratch);
}

// A closed figure of `n` recorded steps around (cx, cy).
inline void recordFigure(orvalund::Scene& scene, float cx, float cy, float rx, float ry, std::size_t n = 300)
{
    std::vector<float> xs;
    std::vector<float> ys;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(n);
        xs.push_back(cx + rx * static_cast<float>(std::sin(t)));
        ys.push_back(cy + ry * static_cast<float>(std::sin(2.0 * t)));
    }
    scene.automationData.automation_X.value = xs;
    scene.automationData.automation_Y.value = ys;
}

class RootViewFixture : public ::testing::Test
{
protected:
    void TearDown() override { destroy(); }

    void build(bool standalone)
    {
        destroy();
        orvalund::ControllerServices services;
        services.midiDevices = devices;
        services.projectStore = store;
        services.messageThread = orvalund::makeJuceMessageThread();
        services.delays = orvalund::makeJuceDelayedCalls();
        services.ticks = orvalund::TickSource::manual;
        controller = std::make_unique<orvalund::Controller>(standalone, services);
        app = std::make_unique<orvalund::View::Application>(controller->getMutableViewModel());
        component = std::make_unique<Vantaform::VantaformComponent>(app.get());
        component->setVisible(true);
    }

    // The bridge first, then the view, then the Controller that owns the view models.
    void destroy()
    {
        component.reset();
        app.reset();
        controller.reset();
        // Page writes and repaints posted meanwhile find their posters gone.
        BridgeTest::pump(10);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    void resize(int width, int height) { component->setSize(width, height); }

    orvalund::ViewModel::ViewModel& viewModel() { return controller->getMutableViewModel(); }
    orvalund::ViewModel::MainView& page() { return viewModel().mainView; }
    orvalund::ViewModel::SetupView& setupPage() { return viewModel().setupView; }
    orvalund::Main& main() { return controller->getMutableDataModel().main; }

    // The four pads of the main page, in the order of the layouts.
    std::vector<orvalund::View::XYView*> pads()
    {
        auto& h = *app->mainViewLayouts->multiHeight;
        return { h.smallest->xyView.get(), h.medium->xyView.get(), h.multiWidth->minimal->xyView.get(),
                 h.multiWidth->main->xyView.get() };
    }

    // Runs the visualisation refresh once and lets every pad take what is pending.
    void refreshPads()
    {
        if (auto* editor = controller->getSceneEditor())
            editor->visualisationController().refresh();
        controller->getMainViewController()->refresh();
        for (auto* pad : pads())
            pad->_runPendingUpdates();
    }

    // One processed block as a host runs it; the messages are dropped.
    void block(std::uint64_t samples = 512)
    {
        Tessvar::BusReference in;
        Tessvar::BusReference out;
        controller->process(in, out, samples);
        messages.clear();
        controller->processRawMIDIOutput(messages);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::shared_ptr<OvfTest::FakeMIDIDeviceSystem> devices = std::make_shared<OvfTest::FakeMIDIDeviceSystem>();
    std::shared_ptr<ControllerTest::MemoryProjectStore> store = std::make_shared<ControllerTest::MemoryProjectStore>();
    std::vector<Tessvar::TimedRawMIDIData> messages;
    std::unique_ptr<orvalund::Controller> controller;
    std::unique_ptr<orvalund::View::Application> app;
    std::unique_ptr<Vantaform::VantaformComponent> component;
};

} // namespace RootViewTest
