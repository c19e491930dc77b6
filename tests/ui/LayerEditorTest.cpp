/*
 * Tests the editor that ties one layer's settings to the buttons, override switches and value
 * slider of the setup view. A test changes the model or performs a control's action, then compares
 * captions, enabled flags, toggles and stored values. Two numbers in the data model steer the
 * editor: the chosen output (0 x, 1 y, 2 hit) and the setting the value slider edits (1 channel, 2
 * cc, 3 min, 4 max, 5 hue, 0 none). The fixture keeps an editor host alive around each test; tests
 * that build a LayerEditor themselves drop the host first, so that a single editor answers the
 * controls.
 */
#include "app/ui/LayerEditor.h"
#include "app/model/DataModelJSON.h"
#include "tests/ui/LayersScenesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using orvalund::LayerEditor;
using orvalund::SingleControl;
using OvfTest::EditorHost;
using Vantaform::ViewModel::Button;

namespace
{

// Written as UTF-8 byte escapes, so the expected captions do not depend on the encoding the
// compiler assumes for the source.
const std::string degree = "\xC2\xB0";

class LayerEditorTest : public ::testing::Test, public OvfTest::ControllerDataFixture
{
protected:
    void SetUp() override { host = std::make_unique<EditorHost>(data); }
    void TearDown() override { host.reset(); }

    orvalund::ViewModel::SetupView& setup() { return data.viewModel.setupView; }
    // Indexing works on a copy of the list, and at() throws on a missing index instead of reading
    // past the end. The returned pointer shares ownership, so the layer outlives its removal from
    // the list.
    std::shared_ptr<orvalund::Layer> layer(std::size_t i = 0) { return layers().copy().at(i); }

    void chooseOutput(std::uint64_t hitIndex)
    {
        // The index must be in place before the release is performed, because the handler of that
        // release reads it.
        setup().outputSwitch.hitIndex = hitIndex;
        setup().outputSwitch.up.perform();
    }
    // The select buttons and the use-one button act on release, the override switches on press, so
    // these two helpers are not interchangeable.
    void release(Button& button) { button.up.perform(); }
    void press(Button& button) { button.down.perform(); }

    // Moves the value slider to `value` of its current range, as a drag does.
    void slideTo(float value)
    {
        auto& slider = setup().valueSlider;
        // Inverts the slider's mapping: in the channel range 1 to 16, the value 12 gives (12 - 1)
        // / (16 - 1), about 0.733. The selection must be set first, since it decides the range,
        // and an empty range would divide by zero.
        slider.position = (value - slider.minimum) / (slider.maximum - slider.minimum);
        slider.positionChanged.perform();
    }

    static void setControl(SingleControl& c, int channel, int cc, int min, int max)
    {
        // The four stores do not refresh the editor; the one action performed after them does,
        // when the set is complete. Arguments must fit 0 to 255, as the casts wrap larger ones.
        c.channel.store(static_cast<std::uint8_t>(channel));
        c.cc.store(static_cast<std::uint8_t>(cc));
        c.min.store(static_cast<std::uint8_t>(min));
        c.max.store(static_cast<std::uint8_t>(max));
        c.action.perform();
    }

    std::vector<std::string> captions()
    {
        // The order channel, cc, min, max, hue is the one the expected lists are written in.
        return { setup().channelButton.caption, setup().ccButton.caption, setup().minButton.caption,
                 setup().maxButton.caption, setup().colorButton.caption };
    }

    std::unique_ptr<EditorHost> host;
};

TEST_F(LayerEditorTest, NewLayerShowsItsDefaultsForEachOutput)
{
    struct Case
    {
        std::uint64_t hitIndex;
        const char* cc;
    };
    // Output 0 comes last, so that choosing it is a real change from output 2 and not just the
    // starting state.
    for (const Case c : { Case { 1, "cc: 22" }, Case { 2, "cc: 23" }, Case { 0, "cc: 21" } })
    {
        chooseOutput(c.hitIndex);
        EXPECT_EQ(data.dataModel.layerControlSelection.get(), c.hitIndex);
        EXPECT_EQ(setup().outputSwitch.value, c.hitIndex);
        EXPECT_EQ(captions(), (std::vector<std::string> { "ch: 1", c.cc, "min: 0", "max: 127", "hue: 0" + degree }));
    }
}

TEST_F(LayerEditorTest, OutputFromAHitBeyondTheSwitchIsTheNearestOption)
{
    struct Case
    {
        std::uint64_t hitIndex;
        std::uint64_t output;
    };
    // Indexes past the end go to the last option, but the two huge ones go to the first: they are
    // -1 and -3 converted to unsigned, as a hit before the switch leaves them. A plain unsigned
    // clamp would turn them into 2.
    const Case cases[] = {
        { 0, 0 },
        { 1, 1 },
        { 2, 2 },
        { 3, 2 },
        { 1000, 2 },
        { std::numeric_limits<std::uint64_t>::max(), 0 },
        { static_cast<std::uint64_t>(-3), 0 },
    };
    auto l = layer();
    // The position in this array is the output number, which lets the loop below compare it with
    // the expected output.
    SingleControl* controls[] = { &l->x, &l->y, &l->hit };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hitIndex);
        chooseOutput(c.hitIndex);
        EXPECT_EQ(data.dataModel.layerControlSelection.get(), c.output);
        EXPECT_EQ(setup().outputSwitch.value, c.output);

        // The override buttons are bound to the chosen output.
        press(setup().overrideCCButton);
        for (std::uint64_t o = 0; o < 3; ++o)
            EXPECT_EQ(controls[o]->override_cc.get(), o == c.output) << "output " << o;
        // The second press takes the override back, so the next case again starts with the flag
        // off for each output.
        press(setup().overrideCCButton);
        EXPECT_FALSE(controls[c.output]->override_cc.get());
    }
}

TEST_F(LayerEditorTest, StoredOutputBeyondTheOptionsIsTakenAsTheLastWithItsBindings)
{
    auto l = layer();
    // The first check needs the corrected 2 to be written back to the model, not just displayed.
    // Pressing the min override then proves that the buttons are bound to hit as well; the last
    // press restores the flag for the next use.
    const auto checkHitIsEdited = [&] {
        EXPECT_EQ(data.dataModel.layerControlSelection.get(), 2u);
        EXPECT_EQ(setup().outputSwitch.value, 2u);
        EXPECT_EQ(setup().ccButton.caption, "cc: 23");
        press(setup().overrideMinButton);
        EXPECT_TRUE(l->hit.override_min.get());
        EXPECT_FALSE(l->x.override_min.get());
        press(setup().overrideMinButton);
    };

    chooseOutput(1);
    data.dataModel.layerControlSelection.set(7);
    checkHitIsEdited();

    chooseOutput(0);
    // Storing into the value directly performs no action, so the running editor hears nothing. The
    // rebuild after it makes a new editor meet the out-of-range number at construction.
    data.dataModel.layerControlSelection.value.store(std::numeric_limits<std::uint64_t>::max());
    host->rebuild();
    checkHitIsEdited();

    // From a project file: the editor is rebuilt for the loaded layer, then the value comes.
    auto text = orvalund::json::parse(orvalund::projectToText(data.dataModel));
    text["setup"]["layerControlSelection"] = 3;
    // The text was taken earlier, so moving to output 0 here makes the loaded number a change that
    // the editor has to follow.
    chooseOutput(0);
    orvalund::readProjectText(text.dump(), data.dataModel);
    // The lambda holds l by reference, so this assignment points its checks at the loaded layer
    // instead of the replaced one.
    l = layer();
    checkHitIsEdited();
}

TEST_F(LayerEditorTest, OverrideSwitchesEnableTheSettingsOnlyOffTheMainLayer)
{
    makeProject(2, 1);
    auto side = layer(1);
    // Each output gets a different pair of overrides, so a button that reads the wrong output's
    // flag shows the wrong state in the table below.
    side->x.override_channel.set(true);
    side->x.override_min.set(true);
    side->y.override_cc.set(true);
    side->y.override_max.set(true);
    // The layer becomes current after its flags are set, so the editor has to read them when it
    // takes the layer over.
    main().currentLayer.set(1);

    struct Case
    {
        std::uint64_t output;
        bool channel, cc, min, max;
    };
    const Case cases[] = {
        { 0, true, false, true, false },
        { 1, false, true, false, true },
        { 2, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output);
        chooseOutput(c.output);
        EXPECT_EQ(setup().channelButton.enabled, c.channel);
        EXPECT_EQ(setup().ccButton.enabled, c.cc);
        EXPECT_EQ(setup().minButton.enabled, c.min);
        EXPECT_EQ(setup().maxButton.enabled, c.max);
        EXPECT_EQ(setup().overrideChannelButton.toggle.value, c.channel);
        EXPECT_EQ(setup().overrideCCButton.toggle.value, c.cc);
        EXPECT_EQ(setup().overrideMinButton.toggle.value, c.min);
        EXPECT_EQ(setup().overrideMaxButton.toggle.value, c.max);
    }

    // Pressing an override switch after the switch to Y changes Y's alone and enables at once.
    chooseOutput(1);
    press(setup().overrideChannelButton);
    EXPECT_TRUE(side->y.override_channel.get());
    EXPECT_TRUE(setup().channelButton.enabled);
    // X had this override from the start and hit did not; both staying as they were shows that the
    // press reached Y alone.
    EXPECT_TRUE(side->x.override_channel.get());
    EXPECT_FALSE(side->hit.override_channel.get());

    // Hue and the common channel belong to the layer, not to an output, and have their override
    // flags on the layer itself.
    EXPECT_FALSE(setup().colorButton.enabled);
    EXPECT_FALSE(setup().useOneButton.enabled);
    press(setup().overrideHueButton);
    press(setup().overrideCommonChannelButton);
    EXPECT_TRUE(side->override_hue.get());
    EXPECT_TRUE(side->override_commonChannel.get());
    EXPECT_TRUE(setup().colorButton.enabled);
    EXPECT_TRUE(setup().useOneButton.enabled);

    // On the main layer everything is its own setting, whatever its switches hold.
    main().currentLayer.set(0);
    // No override was set for hit on the main layer, so these buttons would be disabled if the
    // flags counted there.
    chooseOutput(2);
    for (auto* button : { &setup().channelButton, &setup().ccButton, &setup().minButton, &setup().maxButton,
                          &setup().colorButton, &setup().useOneButton })
        EXPECT_TRUE(button->enabled) << button->caption;
}

TEST_F(LayerEditorTest, SelectButtonsToggleWhatTheSliderEdits)
{
    struct Case
    {
        // A pointer to member lets the table name a button before there is a view to take it from;
        // it is applied to setup() in the loop.
        Button orvalund::ViewModel::SetupView::*button;
        std::uint64_t selection;
    };
    using SV = orvalund::ViewModel::SetupView;
    const Case cases[] = {
        { &SV::channelButton, 1 }, { &SV::ccButton, 2 },    { &SV::minButton, 3 },
        { &SV::maxButton, 4 },     { &SV::colorButton, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.selection);
        Button& button = setup().*c.button;
        // The first release selects the setting and the second, on the same button, goes back to
        // 0. In between, exactly one of the five toggles is on.
        release(button);
        EXPECT_EQ(data.dataModel.layerEditSliderSelection.get(), c.selection);
        for (const auto& other : cases)
            EXPECT_EQ((setup().*other.button).toggle.value, other.selection == c.selection);
        release(button);
        EXPECT_EQ(data.dataModel.layerEditSliderSelection.get(), 0u);
        EXPECT_FALSE(button.toggle.value);
    }
}

TEST_F(LayerEditorTest, NothingSelectedLeavesTheSliderRangeAndCaptionsItsValue)
{
    auto& slider = setup().valueSlider;
    slider.minimum = 0.0f;
    slider.maximum = 10.0f;
    slider.position = 0.37f;
    data.dataModel.layerEditSliderSelection.set(0);
    EXPECT_FLOAT_EQ(slider.maximum, 10.0f);
    EXPECT_FLOAT_EQ(slider.position, 0.37f);
    // 0.37 of the range 0 to 10 is 3.7, and the caption shows the whole part.
    EXPECT_EQ(slider.caption, "3");

    // With selection 0 a hit has no setting to write to, so the cc has to survive a slider at 0.9.
    const auto before = layer()->x.cc.load();
    slider.position = 0.9f;
    slider.afterHit.perform();
    EXPECT_EQ(layer()->x.cc.load(), before);
}

TEST_F(LayerEditorTest, SliderTakesTheSelectedSettingsRangeAndWritesItBack)
{
    auto l = layer();
    // With the common channel on, the channel slider would read and write x's channel instead of
    // y's.
    l->commonChannel.set(false);
    setControl(l->x, 4, 21, 0, 127);
    setControl(l->y, 9, 50, 10, 100);
    l->hue.set(90.0f);
    chooseOutput(1);

    struct Case
    {
        std::uint64_t selection;
        float minimum, maximum, defaultValue, value;
        const char* caption;
        float written;
        const char* buttonCaption;
    };
    // The value column is what y or the layer holds before the slide, the written column what it
    // holds after. The ranges of min and max stay 0 to 127 although y's own limits are 10 and 100,
    // so neither setting narrows the other's range.
    const Case cases[] = {
        { 1, 1, 16, 1, 9, "9", 12, "ch: 12" },
        { 2, 0, 127, 0, 50, "50", 70, "cc: 70" },
        { 3, 0, 127, 0, 10, "10", 20, "min: 20" },
        { 4, 0, 127, 127, 100, "100", 90, "max: 90" },
        { 5, 0, 360, 0, 90, "90", 200, "hue: 200\xC2\xB0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.selection);
        data.dataModel.layerEditSliderSelection.set(c.selection);
        const auto& slider = setup().valueSlider;
        EXPECT_EQ(slider.minimum, c.minimum);
        EXPECT_EQ(slider.maximum, c.maximum);
        EXPECT_EQ(slider.defaultValue, c.defaultValue);
        // Channel 9 in the range 1 to 16 puts the slider at 8 / 15.
        EXPECT_FLOAT_EQ(slider.position, (c.value - c.minimum) / (c.maximum - c.minimum));
        EXPECT_EQ(slider.caption, c.caption);

        slideTo(c.written);
        const auto shown = captions();
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.buttonCaption), shown.end());
    }
    // Read after the loop, so that a later slide overwriting an earlier setting would be noticed.
    EXPECT_EQ(l->y.channel.load(), 12);
    EXPECT_EQ(l->y.cc.load(), 70);
    EXPECT_EQ(l->y.min.load(), 20);
    EXPECT_EQ(l->y.max.load(), 90);
    EXPECT_FLOAT_EQ(l->hue.get(), 200.0f);
    // The other outputs keep theirs.
    EXPECT_EQ(l->x.channel.load(), 4);
    EXPECT_EQ(l->x.cc.load(), 21);
    EXPECT_EQ(l->hit.cc.load(), 23);
}

TEST_F(LayerEditorTest, SliderBeyondItsEndsWritesTheEndValues)
{
    auto l = layer();
    chooseOutput(2);
    struct Case
    {
        std::uint64_t selection;
        float position;
        int value;
    };
    // The value has to be limited before it becomes an integer: 1.0e30 scaled by the range fits no
    // integer type, and converting such a float is undefined in C++.
    const Case cases[] = { { 1, 1.5f, 16 }, { 1, -0.2f, 1 }, { 2, 3.0f, 127 }, { 3, -4.0f, 0 }, { 4, 1.0e30f, 127 } };
    // Needed for the channel cases, which would otherwise write to x while the test reads hit.
    l->commonChannel.set(false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.selection);
        data.dataModel.layerEditSliderSelection.set(c.selection);
        setup().valueSlider.position = c.position;
        setup().valueSlider.afterHit.perform();
        const int stored = c.selection == 1   ? l->hit.channel.load()
                           : c.selection == 2 ? l->hit.cc.load()
                           : c.selection == 3 ? l->hit.min.load()
                                              : l->hit.max.load();
        EXPECT_EQ(stored, c.value);
    }
    data.dataModel.layerEditSliderSelection.set(5);
    setup().valueSlider.position = 2.0f;
    setup().valueSlider.afterHit.perform();
    EXPECT_FLOAT_EQ(l->hue.get(), 360.0f);
}

TEST_F(LayerEditorTest, CommonChannelShowsAndWritesTheXChannel)
{
    auto l = layer();
    ASSERT_TRUE(l->commonChannel.get());
    // Y keeps its own channel 5 under the common one. It must be neither shown nor overwritten
    // until the switch is released, when it appears again.
    setControl(l->y, 5, 22, 0, 127);
    chooseOutput(1);
    EXPECT_EQ(setup().channelButton.caption, "ch: 1");
    EXPECT_TRUE(setup().useOneButton.toggle.value);

    data.dataModel.layerEditSliderSelection.set(1);
    EXPECT_EQ(setup().valueSlider.caption, "1");
    slideTo(7);
    EXPECT_EQ(l->x.channel.load(), 7);
    EXPECT_EQ(l->y.channel.load(), 5);
    EXPECT_EQ(setup().channelButton.caption, "ch: 7");

    // The slider selection is still the channel, so the slider has to be placed again too, from
    // x's 7 to y's 5.
    release(setup().useOneButton);
    EXPECT_FALSE(l->commonChannel.get());
    EXPECT_FALSE(setup().useOneButton.toggle.value);
    EXPECT_EQ(setup().channelButton.caption, "ch: 5");
    EXPECT_EQ(setup().valueSlider.caption, "5");
}

TEST_F(LayerEditorTest, HueIsShownTruncatedAndStoredUnrounded)
{
    auto l = layer();
    l->hue.set(359.9f);
    EXPECT_EQ(setup().colorButton.caption, "hue: 359" + degree);
    // The pad takes the hue as a fraction of 360 degrees, here about 0.9997, without the
    // truncation that the caption applies.
    EXPECT_NEAR(data.viewModel.mainView.xyView.hue.get(), 359.9f / 360.0f, 1e-6);

    // Starting from 0 makes sure that the hue read below was written by the slider.
    l->hue.set(0.0f);
    data.dataModel.layerEditSliderSelection.set(5);
    setup().valueSlider.position = 359.9f / 360.0f;
    setup().valueSlider.afterHit.perform();
    EXPECT_NEAR(l->hue.get(), 359.9f, 1e-3);
    EXPECT_EQ(setup().colorButton.caption, "hue: 359" + degree);
}

TEST_F(LayerEditorTest, SliderPlacedOnAWholeValueReadsItBack)
{
    // The slider is placed on the model's value; its caption, and a tap that does not move
    // it, must give that value again and not the one below.
    auto l = layer();
    l->commonChannel.set(false);
    chooseOutput(0);
    struct Range
    {
        std::uint64_t selection;
        int first, last;
    };
    // Going through whole ranges matters because float rounding hits just some values: (v - 1) /
    // 15 * 15 + 1 can land slightly below v, and truncation would then give v - 1.
    for (const auto& r : { Range { 1, 1, 16 }, Range { 2, 0, 127 }, Range { 5, 0, 360 } })
    {
        data.dataModel.layerEditSliderSelection.set(r.selection);
        for (int v = r.first; v <= r.last; ++v)
        {
            if (r.selection == 5)
                l->hue.set(static_cast<float>(v));
            else
                setControl(l->x, r.selection == 1 ? v : 1, r.selection == 2 ? v : 21, 0, 127);
            ASSERT_EQ(setup().valueSlider.caption, std::to_string(v)) << "selection " << r.selection;
            // The position is left where the editor put it, so this write-back must not change the
            // model.
            setup().valueSlider.afterHit.perform();
            const int stored = r.selection == 1   ? l->x.channel.load()
                               : r.selection == 2 ? l->x.cc.load()
                                                  : static_cast<int>(l->hue.get());
            ASSERT_EQ(stored, v) << "selection " << r.selection;
        }
    }
}

TEST_F(LayerEditorTest, XYPadHueFollowsTheCurrentLayer)
{
    makeProject(2, 1);
    layer(0)->hue.set(90.0f);
    layer(1)->hue.set(180.0f);
    main().currentLayer.set(1);
    EXPECT_FLOAT_EQ(data.viewModel.mainView.xyView.hue.get(), 0.5f);
    // Both triggers are covered: a change of the current layer's hue (36 / 360 = 0.1) and a change
    // of the layer itself (180 / 360 = 0.5, 90 / 360 = 0.25).
    layer(1)->hue.set(36.0f);
    EXPECT_FLOAT_EQ(data.viewModel.mainView.xyView.hue.get(), 0.1f);
    main().currentLayer.set(0);
    EXPECT_FLOAT_EQ(data.viewModel.mainView.xyView.hue.get(), 0.25f);
}

TEST_F(LayerEditorTest, AReplacedEditorLeavesNoSubscriptionBehind)
{
    // The host's editor listens to the same actions, so it has to go before the counts are taken.
    host.reset();
    auto l = layer();
    auto& model = data.dataModel;
    std::vector<Vantaform::Action*> actions = {
        &model.layerControlSelection.action,
        &model.layerEditSliderSelection.action,
        &l->x.action,
        &l->y.action,
        &l->hit.action,
        &l->hue.action,
        &l->commonChannel.action,
        &l->override_hue.action,
        &l->x.override_cc.action,
        &setup().outputSwitch.up,
        &setup().valueSlider.positionChanged,
        &setup().overrideCCButton.down,
        &setup().overrideHueButton.down,
        &setup().minButton.up,
    };
    std::vector<std::size_t> before;
    for (auto* a : actions)
        before.push_back(a->subscriberCount());

    {
        LayerEditor editor(data, main().getCurrentScenePtr(), l);
        // Switching to y and back makes the editor bind x's controls a second time; a subscription
        // left over from the first binding would show in the counts after the block.
        chooseOutput(1);
        chooseOutput(0);
        // Index 8 is x's cc override action in the list above, so the two must be kept in step.
        // The check proves that the editor had subscribed at all, without which equal counts would
        // mean nothing.
        EXPECT_GT(l->x.override_cc.action.subscriberCount(), before[8]);
    }
    for (std::size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i]->subscriberCount(), before[i]) << "action " << i;

    // With no editor alive, a release has nobody to change the selection.
    release(setup().minButton);
    EXPECT_EQ(model.layerEditSliderSelection.get(), 0u);
}

TEST_F(LayerEditorTest, AnEditorWithoutALayerDoesNothing)
{
    host.reset();
    // These are the captions the host's editor left behind, and they must still stand at the end.
    const auto shown = captions();
    LayerEditor editor(data, nullptr, nullptr);
    release(setup().minButton);
    chooseOutput(2);
    press(setup().overrideCCButton);
    data.dataModel.layerControlSelection.set(1);
    EXPECT_EQ(data.dataModel.layerEditSliderSelection.get(), 0u);
    EXPECT_EQ(setup().outputSwitch.value, 0u);
    EXPECT_EQ(captions(), shown);
}

} // namespace
