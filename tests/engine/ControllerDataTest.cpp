/*
 * Checks what a freshly built ControllerData holds: the MIDI ports, which depend on the
 * constructor's flag, and the default project.
 */
#include "app/engine/ControllerData.h"

#include <gtest/gtest.h>

using orvalund::ControllerData;

TEST(ControllerData, ApplicationHasOneOwnPortAndPluginNone)
{
    ControllerData app(true);
    EXPECT_EQ(app.midiPorts.getPortOptions(), std::vector<std::string> { "orvalund-ff" });
    EXPECT_NO_THROW(app.midiPorts.dataModelForPort(0));
    // With one port only index 0 is valid, so 1 is the first that must throw.
    EXPECT_THROW(app.midiPorts.dataModelForPort(1), std::runtime_error);

    ControllerData plugin(false);
    EXPECT_TRUE(plugin.midiPorts.getPortOptions().empty());
    EXPECT_THROW(plugin.midiPorts.dataModelForPort(0), std::runtime_error);
}

TEST(ControllerData, NewRecordHoldsTheDefaultProject)
{
    ControllerData data(true);
    // Still false although the flag passed was true: construction alone does not set this field.
    EXPECT_FALSE(data.dataModel.isStandalone.value);
    EXPECT_EQ(data.dataModel.midiOutput.get(), "orvalund-ff");
    EXPECT_EQ(data.dataModel.controlFrequency.get(), 200u);
    const auto layers = data.dataModel.main.session.group.layers.copy();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->scenes.copy().size(), 1u);
    EXPECT_NE(data.dataModel.main.getCurrentScenePtr(), nullptr);
}
