// Opens one real window with a demo view tree and saves a picture of it into the build folder
// (artifacts/demo-window.png, or the folder named by OVF_ARTIFACTS_DIR). Needs a display:
// scripts/test.sh starts one; without DISPLAY the test is skipped.

#include "framework/core/Layout.h"
#include "framework/juce/JColorScheme.h"
#include "framework/juce/JCommonTextWidgets.h"
#include "framework/juce/JCommonWidgets.h"
#include "framework/juce/JVantaformComponent.h"

#include "tests/bridge/JBridgeTestSupport.h"
#include "tests/bridge/JXErrors.h"
#include "tests/support/JArtifacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

using namespace Vantaform;

namespace
{

// The demo component, its holder, the saved picture and the size checks share these two numbers,
// so a change moves them all together. The column arithmetic in build() below starts from 932 by
// 430 as well.
constexpr int windowWidth = 932;
constexpr int windowHeight = 430;

// The demo's models, filled before any view over them is built.
struct DemoModels
{
    DemoModels()
    {
        title.text = "Vantaform";
        title.fontHeight = 22.0f;
        title.horizontalAlignment = 0;
        const char* captions[] = { "Play", "Stop", "Rec", "Loop" };
        for (std::size_t i = 0; i < 4; ++i)
        {
            buttons[i].caption = captions[i];
            // By position: Play gets 1, Stop and Rec get 2, Loop gets 3, so the two outer buttons
            // differ from the inner ones.
            buttons[i].segment = static_cast<std::uint32_t>(i == 0 ? 1 : i == 3 ? 3 : 2);
        }
        buttons[1].on = true;
        holdMode.options = { "off", "hold", "loop", "once" };
        holdMode.value = 2;
        speed.maximum = 1.0f;
        speed.position = 0.65f;
        speed.caption = "speed";
        mix.maximum = 1.0f;
        mix.position = 0.5f;
        mix.centred = true;
        mix.caption = "mix";
        textCaption.text = "Name";
        text.text = "scene 1";
        intCaption.text = "CC";
        integer.value = 74;
        floatCaption.text = "Tempo";
        floating.value = 120.5f;
        editable.text = "Double-click to rename";
        editable.horizontalAlignment = 0;
        ports.caption = "MIDI output";
        ports.options = { "orvalund-ff", "Virtual Port 1", "Virtual Port 2", "USB MIDI" };
        ports.selected = 1;
        ports.rowHeight = 30;
        ports.captionHeight = 20;
        const char* keys[] = { "7", "8", "9", "4", "5", "6", "1", "2", "3" };
        // Pairs with keys by index: keys[0] "7" goes to key7, keys[3] "4" to key4, keys[8] "3" to
        // key3. Reorder or extend both arrays and the loop bound of 9 together.
        ViewModel::Button* keyModels[] = { &pad.key7, &pad.key8, &pad.key9, &pad.key4, &pad.key5,
                                           &pad.key6, &pad.key1, &pad.key2, &pad.key3 };
        for (std::size_t i = 0; i < 9; ++i)
            keyModels[i]->caption = keys[i];
        pad.keyLeft.caption = "-";
        pad.key0.caption = "0";
        pad.keyRight.caption = ".";
        // A fixed string that nothing here ties to the slider below; change the two together if
        // the picture should stay consistent.
        pad.display.text = "64";
        pad.displayKey.caption = "OK";
        pad.slider.maximum = 127.0f;
        pad.slider.position = 0.5f;
        pad.slider.caption = "value";
    }

    ViewModel::Label title, textCaption, intCaption, floatCaption;
    ViewModel::Button buttons[4];
    ViewModel::NSwitch holdMode;
    ViewModel::Slider speed, mix;
    ViewModel::TextInput text;
    ViewModel::IntegerInput integer;
    ViewModel::FloatInput floating;
    ViewModel::LabelWithTextInput editable;
    ViewModel::IndexedOptionValue ports;
    ViewModel::Numpad pad;
};

// The models are a base class rather than members because a base is constructed before the members
// of the derived class and destroyed after them. So the view initialisers below read filled
// models, and the models are still there while the views are destroyed.
struct DemoTree : DemoModels
{
    // Member initialisers run before this body, so the widget views declared further down already
    // exist when build() dereferences them.
    DemoTree() { build(); }

    void build()
    {
        using LayoutElement::Build;
        root.setMargins({ 8, 8, 8, 8 });
        // The ratio column gets what the fixed widths leave: 932 less 16 of margins, 16 for the
        // divider and 220 for the numpad is 680 pixels.
        Build(root).withView(left).setValue(LayoutValue::Ratio(1));
        Build(root).withView(divider).setValue(LayoutValue::Pixels(16));
        Build(root).withView(*numpadView).setValue(LayoutValue::Pixels(220));

        Build(left).withView(*titleView).setValue(LayoutValue::Pixels(32));
        Build(left).withView(buttonRow).setValue(LayoutValue::Pixels(40));
        // The spacer is given the address of its container and is kept in the vector, because
        // nothing else here owns it.
        spacers.emplace_back(std::make_unique<AddSpacer>(&left, LayoutValue::Pixels(8)));
        Build(left).withView(*holdModeView).setValue(LayoutValue::Pixels(40));
        spacers.emplace_back(std::make_unique<AddSpacer>(&left, LayoutValue::Pixels(8)));
        Build(left).withView(sliderRow).setValue(LayoutValue::Pixels(40));
        Build(left).withView(line).setValue(LayoutValue::Pixels(14));
        Build(left).withView(textRow).setValue(LayoutValue::Pixels(34));
        spacers.emplace_back(std::make_unique<AddSpacer>(&left, LayoutValue::Pixels(6)));
        Build(left).withView(*editableView).setValue(LayoutValue::Pixels(30));
        // The fixed rows and spacers above add up to 252 pixels. Of the 414 inside the margins
        // that leaves 162, while four rows of 30 and a caption of 20 need 140; a taller row above
        // eats into that reserve.
        Build(left).withView(*portsView).setValue(LayoutValue {});

        for (auto& b : buttonViews)
            Build(buttonRow).withView(*b).setValue(LayoutValue::Ratio(1));
        Build(sliderRow).withView(*speedView).setValue(LayoutValue::Ratio(1));
        spacers.emplace_back(std::make_unique<AddSpacer>(&sliderRow, LayoutValue::Pixels(8)));
        // Equal ratios around the 8 pixel spacer: (680 - 8) / 2 gives each slider 336 pixels.
        Build(sliderRow).withView(*mixView).setValue(LayoutValue::Ratio(1));

        Build(textRow).withView(*textCaptionView).setValue(LayoutValue::Pixels(50));
        // The captions in this row take 50 + 40 + 60 = 150 pixels. The other 530 are split 2:1:1,
        // so the text field gets 265 and each number field 132.5.
        Build(textRow).withView(*textView).setValue(LayoutValue::Ratio(2));
        Build(textRow).withView(*intCaptionView).setValue(LayoutValue::Pixels(40));
        Build(textRow).withView(*integerView).setValue(LayoutValue::Ratio(1));
        Build(textRow).withView(*floatCaptionView).setValue(LayoutValue::Pixels(60));
        Build(textRow).withView(*floatingView).setValue(LayoutValue::Ratio(1));
    }

    HorizontalLayoutView root;
    VerticalLayoutView left;
    HorizontalLayoutView buttonRow, sliderRow, textRow;
    View::VLine divider;
    View::HLine line;
    // Declared after the containers, so the spacers are destroyed before the containers whose
    // addresses they were given.
    std::vector<std::unique_ptr<AddSpacer>> spacers;

    std::unique_ptr<View::Label> titleView = std::make_unique<View::Label>(title);
    // Built by a lambda because unique_ptr cannot be copied out of an initialiser list. It makes
    // one view for each model in buttons, in the same order.
    std::vector<std::unique_ptr<View::Button>> buttonViews = [this] {
        std::vector<std::unique_ptr<View::Button>> v;
        for (auto& b : buttons)
            v.push_back(std::make_unique<View::Button>(b));
        return v;
    }();
    std::unique_ptr<View::NSwitch> holdModeView = std::make_unique<View::NSwitch>(holdMode);
    std::unique_ptr<View::Slider> speedView = std::make_unique<View::Slider>(speed);
    std::unique_ptr<View::Slider> mixView = std::make_unique<View::Slider>(mix);
    std::unique_ptr<View::Label> textCaptionView = std::make_unique<View::Label>(textCaption);
    std::unique_ptr<View::TextInput> textView = std::make_unique<View::TextInput>(text);
    std::unique_ptr<View::Label> intCaptionView = std::make_unique<View::Label>(intCaption);
    std::unique_ptr<View::IntegerInput> integerView = std::make_unique<View::IntegerInput>(integer);
    std::unique_ptr<View::Label> floatCaptionView = std::make_unique<View::Label>(floatCaption);
    std::unique_ptr<View::FloatInput> floatingView = std::make_unique<View::FloatInput>(floating);
    std::unique_ptr<View::LabelWithTextInput> editableView = std::make_unique<View::LabelWithTextInput>(editable);
    std::unique_ptr<View::IndexedOptionValue> portsView = std::make_unique<View::IndexedOptionValue>(ports);
    std::unique_ptr<View::Numpad> numpadView = std::make_unique<View::Numpad>(pad);
};

} // namespace

// Puts the tree on screen, waits for its first paint, checks sizes and editor texts, then renders
// the tree a second time into an image that is saved and read back. The heap objects are released
// by hand at the end, from the window inwards. An early return from a failed ASSERT unwinds the
// locals in the same direction, window first and the JUCE initialiser last.
TEST(WindowScreenshot, DemoWindowOnScreen)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no DISPLAY; scripts/test.sh starts a virtual one";

    // Called before JUCE starts, so that X errors from its very first requests are already
    // ignored.
    BridgeTest::ignoreXErrorsAsAnApplicationDoes();
    juce::ScopedJuceInitialiser_GUI gui;
    // DISPLAY can be set while no server answers; JUCE then reports no primary display, and the
    // test is skipped instead of failing.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "display " << display << " cannot be reached";

    ColorScheme::instance().useEmbeddedFont();
    installDefaultCommonLookAndFeel();

    auto tree = std::make_unique<DemoTree>();
    // The component gets a bare pointer to the tree's root, so the tree has to outlive it.
    auto demo = std::make_unique<VantaformComponent>(&tree->root);
    demo->setSize(windowWidth, windowHeight);
    // A window manager that fills the screen with ordinary windows may enlarge the window; the
    // demo keeps its size in the top left corner of whatever the window gets.
    juce::Component holder;
    holder.setSize(windowWidth, windowHeight);
    holder.addAndMakeVisible(*demo);

    auto window = std::make_unique<juce::DocumentWindow>("Vantaform demo", ColorScheme::instance().colors[0],
                                                         juce::DocumentWindow::closeButton);
    window->setUsingNativeTitleBar(true);
    // Non-owned because holder lives on the stack and the window must not delete it; true makes
    // the window resize itself to fit holder.
    window->setContentNonOwned(&holder, true);
    window->setVisible(true);

    ASSERT_TRUE(BridgeTest::pumpUntil([&] {
        auto* peer = window->getPeer();
        return peer != nullptr && demo->isShowing() && !peer->isMinimised();
    })) << "the window did not come on screen";
    // Let the first paints and the window manager's placement settle: the text editors join
    // their components on the window's first paint, however late that comes.
    BridgeTest::pump(300);
    // The editors are showing only once a paint has added them, so this waits for the paint
    // itself. Failing here does not end the test, so a picture is still attempted.
    EXPECT_TRUE(BridgeTest::pumpUntil([&] {
        return tree->textView->editor.isShowing() && tree->integerView->editor.isShowing();
    })) << "the first paint never came";
    std::printf("window on screen at %s\n", window->getScreenBounds().toString().toRawUTF8());

    // At least, not equal, since the window may have been enlarged. The demo's own bounds below
    // are exact because holder does not lay out its children when it is resized.
    EXPECT_GE(holder.getWidth(), windowWidth);
    EXPECT_GE(holder.getHeight(), windowHeight);
    EXPECT_EQ(demo->getBounds(), juce::Rectangle<int>(0, 0, windowWidth, windowHeight));
    const Frame rootFrame = tree->root.getFrame();
    EXPECT_EQ(rootFrame.width, static_cast<float>(windowWidth));

    // The text editors joined their components on the window's first paint.
    EXPECT_TRUE(tree->textView->editor.isShowing());
    EXPECT_TRUE(tree->integerView->editor.isShowing());
    EXPECT_EQ(tree->integerView->editor.getText(), "74");
    // The float field shows six decimals. 120.5 is exactly representable in binary, so no rounding
    // digits appear.
    EXPECT_EQ(tree->floatingView->editor.getText(), "120.500000");

    // Layout views draw no background; the picture shows the tree on the window's colour.
    juce::Image shot(juce::Image::RGB, windowWidth, windowHeight, true);
    {
        // The braces end the Graphics object before the image's pixels are read.
        juce::Graphics g(shot);
        g.fillAll(ColorScheme::instance().colors[0]);
        // The snapshot paints the component afresh into an image rather than copying the screen,
        // so a window lying over the demo does not spoil the picture.
        g.drawImageAt(demo->createComponentSnapshot(demo->getLocalBounds()), 0, 0);
    }
    ASSERT_EQ(shot.getWidth(), windowWidth);
    ASSERT_EQ(shot.getHeight(), windowHeight);
    // A drawn tree, not an empty frame: many distinct colours.
    std::set<juce::uint32> colours;
    // Every third pixel both ways gives 311 by 144 samples, enough to meet text and edges at a
    // fraction of the reads. An image of the background fill alone would yield one colour, far
    // from the 21 needed.
    for (int y = 0; y < shot.getHeight(); y += 3)
        for (int x = 0; x < shot.getWidth(); x += 3)
            colours.insert(shot.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 20u);

    juce::File png;
    // Stops the test on failure, because the read-back needs the path that is filled in through
    // png.
    ASSERT_TRUE(OvfTest::saveArtifact(shot, "demo-window.png", &png));
    const juce::Image readBack = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(readBack.isValid());
    EXPECT_EQ(readBack.getWidth(), windowWidth);
    EXPECT_EQ(readBack.getHeight(), windowHeight);

    // Detaches holder first, then releases window, component and tree in that order, so that
    // nothing is destroyed while something still displays it.
    window->clearContentComponent();
    window.reset();
    demo.reset();
    tree.reset();
    // The default look and feel is global to the process; clearing it keeps later tests in the
    // same program from inheriting this one.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
