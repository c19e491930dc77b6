/*
 * Checks how the setup controller ties the setup view to the project, the MIDI devices, the
 * delayed calls and the browser. Tests act on buttons, list rows or project values, then look at
 * the view model, the model and the fakes. Port choices go through the stored port name, which
 * opens or closes a device and moves the selected row. Clearing takes two presses, with a fallback
 * on the hand-driven clock that disarms the button, so time passes only through advance(). The
 * fixture's build() creates the data and controller and announces the host kind, and a few tests
 * split those steps to control their order.
 */
#include "tests/ui/SetupControllerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace SetupTest;

namespace
{

using Strings = std::vector<std::string>;

// ---- Port list ----------------------------------------------------------------------------

TEST_F(SetupControllerTest, ApplicationListsItsPortsWhenTheSetupButtonIsReleased)
{
    build(true);
    // Subscribed after build(), so the count covers only what the button causes.
    PerformCounter optionsChanged(portList().optionsChanged);
    EXPECT_TRUE(portList().options.empty()) << "the list is read only on the setup button";

    press(data->viewModel.mainView.setupButton);
    // Row 0 is the application's own port, and the devices follow in the order they were added.
    EXPECT_EQ(portList().options, (Strings { "orvalund-ff", "Synth A", "Synth B" }));
    EXPECT_EQ(portList().selected, -1) << "the own port has no device";
    EXPECT_EQ(optionsChanged.count, 1);

    // Devices come and go: the next release reads the list afresh; the small button does not.
    devices->addDevice("Synth C", "id-c");
    press(data->viewModel.mainView.smallSetupButton);
    EXPECT_EQ(portList().options.size(), 3u);
    press(data->viewModel.mainView.setupButton);
    EXPECT_EQ(portList().options.back(), "Synth C");
}

TEST_F(SetupControllerTest, PluginHasNoPortList)
{
    build(false);
    press(data->viewModel.mainView.setupButton);
    EXPECT_TRUE(portList().options.empty());
    EXPECT_EQ(portList().selected, -1);

    // Neither a list hit nor a loaded port name reaches the (portless) MIDI output.
    choosePortRow(0);
    // In the application a loaded name fills the list and opens the device, as
    // LoadedPortNameOpensThePortAndSelectsItsRow shows; here it must do neither.
    data->dataModel.midiOutput.set("Synth A");
    EXPECT_TRUE(portList().options.empty());
    EXPECT_FALSE(synthA->isOpen());
}

TEST_F(SetupControllerTest, ChoosingARowStoresThePortAndOpensIt)
{
    build(true);
    press(data->viewModel.mainView.setupButton);

    // Rows count from the own port at 0, so row 2 is Synth B.
    choosePortRow(2);
    EXPECT_EQ(data->dataModel.midiOutput.get(), "Synth B");
    EXPECT_TRUE(synthB->isOpen());
    EXPECT_EQ(portList().selected, 2);

    choosePortRow(1);
    EXPECT_EQ(data->dataModel.midiOutput.get(), "Synth A");
    EXPECT_FALSE(synthB->isOpen());
    EXPECT_TRUE(synthA->isOpen());
    EXPECT_EQ(portList().selected, 1);

    // The own name closes the device and shows no row.
    choosePortRow(0);
    EXPECT_EQ(data->dataModel.midiOutput.get(), "orvalund-ff");
    EXPECT_FALSE(synthA->isOpen());
    EXPECT_EQ(portList().selected, -1);
}

TEST_F(SetupControllerTest, HitWithoutARowChangesNothing)
{
    build(true);
    press(data->viewModel.mainView.setupButton);
    // Starts from an open device, so that a stray hit would show as a changed name or a closed
    // port.
    choosePortRow(1);

    // With three rows the valid range is 0 to 2: -1 lies just below it, 3 just past it and 1000
    // far beyond. The selection is not checked, because choosePortRow itself writes the row there.
    for (const std::int64_t row : { std::int64_t { -1 }, std::int64_t { 3 }, std::int64_t { 1000 } })
    {
        SCOPED_TRACE(row);
        choosePortRow(row);
        EXPECT_EQ(data->dataModel.midiOutput.get(), "Synth A");
        EXPECT_TRUE(synthA->isOpen());
    }
}

TEST_F(SetupControllerTest, LoadedPortNameOpensThePortAndSelectsItsRow)
{
    build(true);
    const std::string stored = [] {
        orvalund::DataModel project;
        project.midiOutput.set("Synth B");
        return orvalund::projectToText(project);
    }();

    // No setup button was pressed: the loaded name alone has to fill the list and find its row.
    orvalund::readProjectText(stored, data->dataModel);
    EXPECT_TRUE(synthB->isOpen());
    EXPECT_EQ(portList().options, (Strings { "orvalund-ff", "Synth A", "Synth B" }));
    EXPECT_EQ(portList().selected, 2);
}

// At start-up the Controller loads the stored project from its own function on the standalone
// flag, which it subscribed before the setup controller was built. The setup controller's
// function runs first, so the load already opens the stored port.
TEST_F(SetupControllerTest, StartUpLoadOnTheStandaloneFlagOpensTheStoredPort)
{
    // Built by hand instead of with build(), because the start-up function must be subscribed
    // between the data and the controller.
    data = std::make_unique<orvalund::ControllerData>(true, devices);
    Vantaform::SubscribeActionFunction controllerStartUp(data->dataModel.isStandalone.action, [this] {
        if (data->dataModel.isStandalone.value)
            data->dataModel.midiOutput.set("Synth A");
    });
    controller = std::make_unique<orvalund::SetupController>(*data, delays);

    // Performed only now, when both functions are subscribed, so that their order is what gets
    // tested.
    announceHost(true);
    EXPECT_TRUE(synthA->isOpen());
    EXPECT_EQ(portList().selected, 1);
}

// ---- Display switches -------------------------------------------------------------------

TEST_F(SetupControllerTest, DisplaySwitchesFollowTheProjectsEnables)
{
    build(false);
    auto& session = data->dataModel.main.session;
    auto& mainView = data->viewModel.mainView;

    // The pad's flags start true; the controller copies the project's false at once.
    EXPECT_FALSE(mainView.xyView.displayLayers.get());
    EXPECT_FALSE(mainView.xyView.displayScenes.get());

    // Attached after the controller's first copy, so that only the changes in the loop are
    // counted.
    PerformCounter padRepaint(mainView.xyView.displayScenes.action);
    PerformCounter switchesChanged(mainView.showScenes.action);

    struct Case
    {
        bool scenes;
        bool layers;
    };
    // Scenes go on, off, on, off and so change in each of the four steps, while layers change only
    // in the second and the last.
    for (const Case c : { Case { true, false }, Case { false, true }, Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE(testing::Message() << "scenes " << c.scenes << " layers " << c.layers);
        session.enableScenes.set(c.scenes);
        session.enableLayers.set(c.layers);
        EXPECT_EQ(mainView.showScenes.get(), c.scenes);
        EXPECT_EQ(mainView.xyView.displayScenes.get(), c.scenes);
        EXPECT_EQ(mainView.showLayers.get(), c.layers);
        EXPECT_EQ(mainView.xyView.displayLayers.get(), c.layers);
    }
    // Four scene changes give four performs; the layer changes must add none to either scene
    // action.
    EXPECT_EQ(padRepaint.count, 4);
    EXPECT_EQ(switchesChanged.count, 4);
}

// ---- Clear ------------------------------------------------------------------------------

class SetupControllerClear : public SetupControllerTest
{
protected:
    void SetUp() override
    {
        build(true);
        // The list has to be read before row 1 can stand for Synth A.
        press(data->viewModel.mainView.setupButton);
        choosePortRow(1);
        // Unlike the default of 200, so a reset can be told from a press that only arms.
        data->dataModel.controlFrequency.set(77);
        data->dataModel.main.session.enableScenes.set(true);
        // A fatal failure in SetUp keeps the test body from running on a half-prepared project.
        ASSERT_TRUE(synthA->isOpen());
        defaultText = [] {
            orvalund::DataModel fresh;
            return orvalund::projectToText(fresh);
        }();
    }

    // Caption and toggle are checked together, as the button must never show one state in words
    // and the other in light.
    void expectArmed(bool armed)
    {
        EXPECT_EQ(clearButton().caption, armed ? "clear ?" : "clear");
        EXPECT_EQ(clearButton().toggle.value, armed);
    }

    std::string defaultText;
};

TEST_F(SetupControllerClear, SecondPressWithinTwoSecondsResetsTheProject)
{
    PerformCounter lit(clearButton().toggle.action);

    press(clearButton());
    expectArmed(true);
    EXPECT_EQ(lit.count, 1) << "the button repaints lit";
    // Arming alone must not touch the project.
    EXPECT_NE(projectText(), defaultText);

    // At 1500 the fallback, due at 2000, has not run yet, so the next press confirms.
    delays->advance(1500);
    press(clearButton());
    expectArmed(false);
    EXPECT_EQ(lit.count, 2);

    EXPECT_EQ(projectText(), defaultText);
    EXPECT_EQ(data->dataModel.midiOutput.get(), "orvalund-ff");
    EXPECT_FALSE(synthA->isOpen()) << "the reset port name closes the device";
    EXPECT_EQ(portList().selected, -1);
    EXPECT_EQ(data->dataModel.controlFrequency.get(), 200u);
    const auto layers = data->dataModel.main.session.group.layers.copy();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->scenes.size(), 1u);
    EXPECT_FALSE(data->viewModel.mainView.showScenes.get());

    // The first press's fallback still fires and leaves the button as it is.
    delays->advance(500);
    // The clock now stands at 1500 + 500 = 2000, exactly when the first press's fallback is due.
    expectArmed(false);
}

TEST_F(SetupControllerClear, PressesTwoAndAHalfSecondsApartOnlyArm)
{
    press(clearButton());
    // One millisecond short of the limit the button is still armed; the next one makes the call
    // due, since ManualDelays runs calls due at the current time.
    delays->advance(1999);
    expectArmed(true);
    delays->advance(1);
    expectArmed(false);

    delays->advance(500);
    // At 2500 the window is over, so this counts as a first press again and the 77 survives.
    press(clearButton());
    expectArmed(true);
    EXPECT_EQ(data->dataModel.controlFrequency.get(), 77u);
    EXPECT_TRUE(synthA->isOpen());
}

// Every first press has its own fallback, so a late one can end a later window early.
TEST_F(SetupControllerClear, EarlierFallbackEndsALaterWindow)
{
    press(clearButton());
    delays->advance(1000);
    // This second press, at 1000, clears the project, but the fallback due at 2000 stays pending.
    press(clearButton());
    // Set after the clear, as a mark that a further clear would wipe out.
    data->dataModel.controlFrequency.set(55);
    delays->advance(500);
    press(clearButton());
    // The press at 1500 armed again with a fallback due at 3500, next to the one still due at
    // 2000.
    EXPECT_EQ(delays->pendingCount(), 2u);

    // Reaches 2000: the first fallback disarms a window only 500 ms old, so the next press arms
    // instead of clearing.
    delays->advance(500);
    expectArmed(false);
    press(clearButton());
    expectArmed(true);
    EXPECT_EQ(data->dataModel.controlFrequency.get(), 55u);
}

TEST_F(SetupControllerClear, FallbackAfterTheControllerIsGoneDoesNothing)
{
    press(clearButton());
    controller.reset();
    delays->advance(2000);
    // The fallback did run, as the empty queue shows, but with no controller left the button keeps
    // its armed look.
    expectArmed(true);
    EXPECT_EQ(delays->pendingCount(), 0u);

    // Nor does the button any more.
    press(clearButton());
    // The button still looked armed, so a living controller would have cleared the project on this
    // press.
    EXPECT_EQ(data->dataModel.controlFrequency.get(), 77u);
}

// The plug-in may destroy its controller on the host's thread while the message thread runs
// the fallback; either may come first, and the button is left in one consistent state.
TEST_F(SetupControllerTest, DestroyedOnAnotherThreadWhileTheFallbackFires)
{
    // Repeated because the order of the two threads differs from run to run.
    for (int round = 0; round < 50; ++round)
    {
        build(false);
        press(clearButton());
        std::thread host([this] { controller.reset(); });
        delays->advance(2000);
        // Joined before the button is read and before the next round's build() replaces the data
        // and controller.
        host.join();
        // Both outcomes are allowed, disarmed or still armed, as long as caption and toggle agree.
        EXPECT_EQ(clearButton().caption, clearButton().toggle.value ? "clear ?" : "clear");
    }
}

// ---- Web pages --------------------------------------------------------------------------

TEST_F(SetupControllerTest, WebButtonsOpenOurAddresses)
{
    build(false);
    press(data->viewModel.setupView.manualButton);
    press(data->viewModel.setupView.makerButton);

    // The fixture's opener records addresses instead of starting a browser. This check is fatal
    // because both entries are indexed below.
    ASSERT_EQ(opened, (Strings { orvalund::WebPages::userGuide, orvalund::WebPages::productPage }));
    for (const auto& url : opened)
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_NE(opened[0], opened[1]);

    controller.reset();
    press(data->viewModel.setupView.manualButton);
    // Still two: the press after the controller's end opened nothing.
    EXPECT_EQ(opened.size(), 2u);
}

} // namespace
