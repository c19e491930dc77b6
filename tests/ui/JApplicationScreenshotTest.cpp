// The whole screen in a real window: the main page with two layers playing recorded loops at
// full size, in the smallest strip and in the narrow layout, and the setup page. Each picture
// is saved into the build folder (artifacts/, or the folder named by OVF_ARTIFACTS_DIR).
// Needs a display: scripts/test.sh starts one; without DISPLAY the test is skipped.

#include "tests/ui/JRootViewFixture.h"

#include "tests/bridge/JXErrors.h"
#include "tests/support/JArtifacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{

using namespace RootViewTest;

std::size_t distinctColours(const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return colours.size();
}

class ApplicationScreenshotTest : public RootViewFixture
{
protected:
    void TearDown() override
    {
        if (window != nullptr)
            window->clearContentComponent();
        window.reset();
        RootViewFixture::TearDown();
    }

    // Two layers whose main scenes loop recorded figures; layers and scenes are labelled.
    void loadProject()
    {
        const auto text = projectText(2, 2, [](orvalund::DataModel& model) {
            model.main.session.enableLayers.value = true;
            model.main.session.enableScenes.value = true;
            const auto& layers = model.main.session.group.layers.value;
            for (const auto& layer : layers)
                for (const auto& scene : layer->scenes.value)
                    scene->holdMode.value = 2;
            recordFigure(*layers[0]->scenes.value[0], 0.45f, 0.55f, 0.3f, 0.3f);
            recordFigure(*layers[1]->scenes.value[0], 0.6f, 0.4f, 0.15f, 0.25f);
            recordFigure(*layers[1]->scenes.value[1], 0.25f, 0.7f, 0.1f, 0.1f);
            layers[1]->hue.value = 120.0f;
        });
        ASSERT_TRUE(controller->loadFromJSONString(text));
    }

    bool openWindow()
    {
        window = std::make_unique<juce::DocumentWindow>("orvalund-ff", juce::Colour(0xff202020),
                                                        juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar(true);
        holder.setSize(932, 430);
        holder.addAndMakeVisible(*component);
        window->setContentNonOwned(&holder, true);
        window->setVisible(true);
        return BridgeTest::pumpUntil([&] {
            auto* peer = window->getPeer();
            return peer != nullptr && component->isShowing() && !peer->isMinimised();
        });
    }

    // Resizes the root, lets the pads and the window settle, and saves what the root shows.
    juce::Image shoot(int width, int height, const char* name)
    {
        resize(width, height);
        for (int i = 0; i < 10; ++i)
        {
            block();
            refreshPads();
            BridgeTest::pump(20);
        }
        const juce::Image shot = component->createComponentSnapshot(component->getLocalBounds());

        juce::File png;
        EXPECT_TRUE(OvfTest::saveArtifact(shot, name, &png)) << name;
        const juce::Image readBack = juce::ImageFileFormat::loadFrom(png);
        EXPECT_EQ(readBack.getWidth(), width);
        EXPECT_EQ(readBack.getHeight(), height);
        return shot;
    }

    juce::Component holder;
    std::unique_ptr<juce::DocumentWindow> window;
};

// Why the window tests cannot run here; empty when a display can be reached.
std::string missingDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return "no DISPLAY; scripts/test.sh starts a virtual one";
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return std::string("display ") + display + " cannot be reached";
    return {};
}

TEST_F(ApplicationScreenshotTest, MainAndSetupPages)
{
    if (const auto why = missingDisplay(); !why.empty())
        GTEST_SKIP() << why;

    devices->addDevice("Virtual Port 1", "v1");
    devices->addDevice("USB MIDI", "usb");
    build(true);
    loadProject();
    controller->prepare(44100, 512);
    ASSERT_TRUE(openWindow()) << "the window did not come on screen";

    // A second and a half of playback, so that both layers' outputs have moved.
    for (int i = 0; i < 128; ++i)
        block();
    page().holdModeSwitch.value = 2;
    page().holdModeSwitch.enabledChanged.perform();

    auto& layouts = *app->mainViewLayouts->multiHeight;
    const auto full = shoot(932, 430, "root-main-932x430.png");
    EXPECT_TRUE(layouts.multiWidth->main->isVisible() && layouts.multiWidth->isVisible());
    EXPECT_GT(distinctColours(full), 20u);
    EXPECT_EQ(app->mainViewLayouts->multiHeight->multiWidth->main->xyView->layerPaths.size(), 2u);

    const auto strip = shoot(932, 54, "root-main-932x54.png");
    EXPECT_TRUE(layouts.smallest->isVisible());
    EXPECT_GT(distinctColours(strip), 10u);

    const auto narrow = shoot(460, 430, "root-main-460x430.png");
    EXPECT_TRUE(layouts.multiWidth->minimal->isVisible());
    EXPECT_GT(distinctColours(narrow), 10u);

    // The setup button as its view operates it: the port list is read afresh.
    page().setupButton.down.perform();
    page().setupButton.up.perform();
    ASSERT_TRUE(viewModel().showSetupPage.value);
    const auto setup = shoot(932, 430, "root-setup-932x430.png");
    EXPECT_TRUE(app->setupView->isVisible());
    EXPECT_FALSE(app->mainViewLayouts->isVisible());
    EXPECT_EQ(setupPage().midiOutputList.options.size(), 3u);
    EXPECT_GT(distinctColours(setup), 10u);
}

// The application reads its stored project before it builds its window: the pads are built
// over drawing data that nothing announces again. What the window shows at once is what a
// full rebuild of the pads shows: both layers' scenes, their labels and the crosshairs.
TEST_F(ApplicationScreenshotTest, AWindowBuiltOverALoadedProjectShowsItAtOnce)
{
    if (const auto why = missingDisplay(); !why.empty())
        GTEST_SKIP() << why;

    build(true);
    loadProject();
    controller->prepare(44100, 512);
    for (int i = 0; i < 128; ++i)
        block();
    // The outputs as the visualisation's own timer would have copied them meanwhile.
    controller->getSceneEditor()->visualisationController().refresh();

    component.reset();
    app = std::make_unique<orvalund::View::Application>(controller->getMutableViewModel());
    component = std::make_unique<Vantaform::VantaformComponent>(app.get());
    component->setVisible(true);
    ASSERT_TRUE(openWindow()) << "the window did not come on screen";
    resize(932, 430);
    BridgeTest::pump(50);
    const juce::Image opened = component->createComponentSnapshot(component->getLocalBounds());
    EXPECT_TRUE(OvfTest::saveArtifact(opened, "root-main-opened-932x430.png"));

    page().xyView.displayChanged.perform();
    for (auto* pad : pads())
        pad->_runPendingUpdates();
    BridgeTest::pump(20);
    const juce::Image rebuilt = component->createComponentSnapshot(component->getLocalBounds());
    EXPECT_TRUE(OvfTest::saveArtifact(rebuilt, "root-main-rebuilt-932x430.png"));

    int differing = 0;
    for (int y = 0; y < opened.getHeight(); ++y)
        for (int x = 0; x < opened.getWidth(); ++x)
            if (opened.getPixelAt(x, y) != rebuilt.getPixelAt(x, y))
                ++differing;
    EXPECT_EQ(differing, 0) << "pixels differ between the window as opened and after a full rebuild";
    EXPECT_GT(distinctColours(opened), 20u);
}

} // namespace
