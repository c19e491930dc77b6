// JUCE's dialogs need a display: these tests skip without one. The test script starts a
// virtual display with a window manager. The dialogs are answered through their components,
// as a user's click would.

#include "framework/core/DisplayDialog.h"
#include "framework/juce/JDisplayDialog.h"

#include "tests/bridge/JBridgeTestSupport.h"
#include "tests/bridge/JXErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace
{

namespace VM = Vantaform::ViewModel;
using Vantaform::DisplayDialog;

using BridgeTest::pump;
using BridgeTest::pumpUntil;

// Depth-first search below `parent`, which is not tested itself. Each child is checked before its
// own descendants, and its whole subtree before the next sibling. The result is null when nothing
// of type T is found.
template <typename T>
T* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* found = findChild<T>(*child))
            return found;
    }
    return nullptr;
}

// The modal component of type T on top, once it is shown.
template <typename T>
T* waitForModal()
{
    // Rewritten on each poll. The cast gives null both when nothing is modal and when the modal
    // component is of another type, so callers check the result before using it.
    T* found = nullptr;
    pumpUntil([&] {
        found = dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent());
        return found != nullptr && found->isShowing();
    });
    return found;
}

// Looks at direct children only and compares the whole text, unlike `findChild`. Null means that
// no such button exists.
juce::TextButton* findButton(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// Counts how often each of two actions is performed. The lambdas hold `this`, so an object must
// stay where it was built. Subscribing without an update keeps both counts at zero until a dialog
// really answers.
struct Answers
{
    explicit Answers(Vantaform::Action& yes, Vantaform::Action& no)
        : onYes([this] { ++positive; }),
          onNo([this] { ++negative; })
    {
        onYes.subscribeWithoutUpdateTo(yes);
        onNo.subscribeWithoutUpdateTo(no);
    }
    int positive = 0;
    int negative = 0;
    Vantaform::ActionFunction onYes;
    Vantaform::ActionFunction onNo;
};

class JDialogsSmoke : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before JUCE is started. `gui` then stays null, which is how `TearDown` knows
        // that there is nothing to undo, since googletest runs it after a skip as well.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "JUCE dialogs need a display (DISPLAY is not set)";
        BridgeTest::ignoreXErrorsAsAnApplicationDoes();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a platform file dialog would open, which these tests cannot answer";
        // The earlier implementation is taken out before the JUCE one goes in, so that `TearDown`
        // can put it back.
        previous = DisplayDialog::setImplementation({});
        Vantaform::installJuceDialogs();
        // `createTempFile` only picks an unused name. The directory itself is made by the next
        // call.
        folder = juce::File::createTempFile("ovf-dialogs");
        folder.createDirectory();
    }

    void TearDown() override
    {
        if (gui == nullptr)
            return;
        // The order matters: dialogs are closed first, then the queue runs so that their closing
        // callbacks arrive while the JUCE implementation is still installed. `gui` goes last
        // because everything above needs a running JUCE.
        DisplayDialog::releaseFileChooser();
        DisplayDialog::setDialogRootComponent(nullptr);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
        DisplayDialog::setImplementation(std::move(previous));
        folder.deleteRecursively();
        gui.reset();
    }

    // Puts a file name into the open chooser and presses its confirming button.
    void answerChooser(juce::FileChooserDialogBox& box, const juce::String& name)
    {
        auto* browser = findChild<juce::FileBrowserComponent>(box);
        ASSERT_NE(browser, nullptr);
        // The root has to be the test folder, because the typed name is taken relative to it.
        browser->setRoot(folder);
        browser->setFileName(name);
        // Ends the dialog with result 1, which counts as confirmed. The tests use 0 for cancelled.
        // An `ASSERT` above leaves only this helper, not the calling test.
        box.exitModalState(1);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    DisplayDialog::Implementation previous;
    juce::File folder;
};

TEST_F(JDialogsSmoke, FileOpenOffersThePatternAndAnswersOnce)
{
    const auto project = folder.getChildFile("set.json");
    // One file that matches the pattern and one that does not, both on disk, so that only the
    // extension can tell them apart. `set.json` is also the existing file chosen at the end.
    ASSERT_TRUE(project.create());
    ASSERT_TRUE(folder.getChildFile("notes.txt").create());

    VM::DialogFileOpenAsync request;
    request.title = "open project";
    request.extension = "json";
    request.path = "as before";
    // One pair of counters serves all three requests, so the expected numbers add up: one cancel,
    // a second cancel, then one choice.
    Answers answers(request.chosen, request.cancelled);

    // Cancelled: the path stays.
    DisplayDialog::AsyncFileOpen(request);
    auto* box = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "open project");
    auto* browser = findChild<juce::FileBrowserComponent>(*box);
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->isSaveMode());
    EXPECT_TRUE(browser->isFileSuitable(project));
    EXPECT_FALSE(browser->isFileSuitable(folder.getChildFile("notes.txt")));
    box->exitModalState(0);
    // The answer comes through the message queue, not from within `exitModalState`.
    ASSERT_TRUE(pumpUntil([&] { return answers.negative == 1; }));
    EXPECT_EQ(answers.positive, 0);
    EXPECT_EQ(request.path, "as before");

    // A file that does not exist counts as cancelled.
    DisplayDialog::AsyncFileOpen(request);
    box = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(box, nullptr);
    // The box is confirmed here, so it is the absence of the file that leads to `cancelled`.
    answerChooser(*box, "missing.json");
    ASSERT_TRUE(pumpUntil([&] { return answers.negative == 2; }));
    EXPECT_EQ(request.path, "as before");

    // An existing file: its full path and one `chosen`.
    DisplayDialog::AsyncFileOpen(request);
    box = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(box, nullptr);
    answerChooser(*box, "set.json");
    ASSERT_TRUE(pumpUntil([&] { return answers.positive == 1; }));
    // Leaves time for a surplus answer to show up before the counts are compared.
    pump(50);
    EXPECT_EQ(answers.positive, 1);
    EXPECT_EQ(answers.negative, 2);
    EXPECT_EQ(request.path, project.getFullPathName().toStdString());
}

TEST_F(JDialogsSmoke, SecondFileDialogReplacesTheFirstAndSaveTakesANewName)
{
    // The dialogs get this component as their root. It lives on the stack, so the root is set back
    // to null at the end of the test.
    juce::Component root;
    root.setSize(400, 300);
    root.addToDesktop(0);
    root.setVisible(true);
    DisplayDialog::setDialogRootComponent(&root);

    VM::DialogFileOpenAsync first;
    first.title = "open project";
    first.extension = "json";
    Answers firstAnswers(first.chosen, first.cancelled);
    DisplayDialog::AsyncFileOpen(first);
    auto* firstBox = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(firstBox, nullptr);

    VM::DialogFileSaveAsync second;
    second.title = "save project";
    // An extension with several dots. The name entered below already ends in it, and the resulting
    // path must equal that name without a second ending.
    second.extension = "orvalund.project.json";
    Answers secondAnswers(second.chosen, second.cancelled);
    DisplayDialog::AsyncFileSave(second);
    // Any open file chooser would satisfy this wait, so the name check that follows is what proves
    // the second dialog is now on top.
    auto* secondBox = waitForModal<juce::FileChooserDialogBox>();
    ASSERT_NE(secondBox, nullptr);
    EXPECT_EQ(secondBox->getName(), "save project");
    EXPECT_TRUE(findChild<juce::FileBrowserComponent>(*secondBox)->isSaveMode());

    const auto target = folder.getChildFile("new.orvalund.project.json");
    answerChooser(*secondBox, target.getFileName());
    ASSERT_TRUE(pumpUntil([&] { return secondAnswers.positive == 1; }));
    pump(50);
    EXPECT_EQ(second.path, target.getFullPathName().toStdString()) << "no such file exists yet";
    EXPECT_EQ(firstAnswers.positive + firstAnswers.negative, 0) << "a replaced request gets no answer";

    // Releasing the chooser closes its dialog without an answer.
    Answers thirdAnswers(second.chosen, second.cancelled);
    // `second` is used again with `secondAnswers` still subscribed, which is why fresh counters
    // watch this round.
    DisplayDialog::AsyncFileSave(second);
    ASSERT_NE(waitForModal<juce::FileChooserDialogBox>(), nullptr);
    DisplayDialog::releaseFileChooser();
    EXPECT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    pump(50);
    EXPECT_EQ(thirdAnswers.positive + thirdAnswers.negative, 0);

    DisplayDialog::setDialogRootComponent(nullptr);
}

TEST_F(JDialogsSmoke, MessageBoxesShowTheirTextsAndAnswer)
{
    // The returned false is not the user's answer: the call comes back while the box is still
    // open.
    VM::DialogConfirm syncRequest { "title", "message", "yes", "no" };
    EXPECT_FALSE(DisplayDialog::SyncConfirm(syncRequest)) << "returns at once";
    auto* box = waitForModal<juce::AlertWindow>();
    ASSERT_NE(box, nullptr) << "the box is on screen after the call returned";
    EXPECT_EQ(box->getName(), "title");
    ASSERT_NE(findButton(*box, "no"), nullptr);
    findButton(*box, "no")->triggerClick();
    // `triggerClick` only posts the click. Waiting until nothing is modal keeps the next
    // `waitForModal` from finding this old box.
    ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

    VM::DialogWarning warning { "orvalund-ff", "File error: broken", "ok" };
    DisplayDialog::SyncWarning(warning);
    box = waitForModal<juce::AlertWindow>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), "orvalund-ff");
    ASSERT_NE(findButton(*box, "ok"), nullptr);
    findButton(*box, "ok")->triggerClick();
    ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

    VM::DialogConfirmAsync request { "remove", "remove it?", "remove", "keep", {}, {} };
    Answers answers(request.confirmed, request.cancelled);
    // The same request is shown twice and answered once each way, so each counter must end at
    // exactly one.
    for (const char* press : { "remove", "keep" })
    {
        SCOPED_TRACE(press);
        DisplayDialog::AsyncConfirm(request);
        box = waitForModal<juce::AlertWindow>();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(findButton(*box, press), nullptr);
        findButton(*box, press)->triggerClick();
        ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
    pump(50);
    EXPECT_EQ(answers.positive, 1);
    EXPECT_EQ(answers.negative, 1);
}

} // namespace
