/*
 * Drives project export and import through the setup view's buttons and checks both the files on
 * disk and the project in memory. A press makes the controller open a dialog, which FakeDialogs
 * holds until the test answers it. Choosing a path writes it into the request and performs the
 * chosen action, and the controller then reads or writes that file. Failures arrive as recorded
 * warnings, and project texts taken before and after show whether the model changed. An answer
 * needs an open dialog, so the press has to come first.
 */
#include "tests/ui/SetupControllerFixture.h"

#include "tests/model/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

using namespace SetupTest;

namespace
{

class SetupControllerFiles : public SetupControllerTest
{
protected:
    void SetUp() override { build(true); }

    void exportTo(const std::string& path)
    {
        press(data->viewModel.setupView.exportButton);
        dialogs.choose(path);
    }

    void importFrom(const std::string& path)
    {
        press(data->viewModel.setupView.importButton);
        dialogs.choose(path);
    }

    // The project text's own words for why it cannot be read.
    static std::string readFailure(const std::string& text)
    {
        // Reading into a scratch model leaves the fixture's project alone, so this can be called
        // in the middle of a test.
        orvalund::DataModel scratch;
        try
        {
            orvalund::readProjectText(text, scratch);
        }
        catch (const std::exception& e)
        {
            return e.what();
        }
        // ADD_FAILURE does not end the test; the empty return only lets the caller's comparison go
        // on after the failure is recorded.
        ADD_FAILURE() << "the text reads";
        return {};
    }
};

TEST_F(SetupControllerFiles, DialogsAreOpenedWithTheProjectFileTexts)
{
    data->viewModel.setupView.exportButton.up.perform();
    dialogs.cancel();
    data->viewModel.setupView.importButton.up.perform();
    dialogs.cancel();

    // Fatal on purpose: the lines below index both launches.
    ASSERT_EQ(dialogs.launches.size(), 2u);
    EXPECT_EQ(dialogs.launches[0].title, "save project");
    EXPECT_EQ(dialogs.launches[0].extension, "orvalund.project.json");
    EXPECT_EQ(dialogs.launches[0].path, "");
    EXPECT_EQ(dialogs.launches[1].title, "open project");
    EXPECT_EQ(dialogs.launches[1].extension, "json");
    EXPECT_EQ(dialogs.launches[1].path, "");
    EXPECT_TRUE(dialogs.warnings.empty());
}

TEST_F(SetupControllerFiles, ExportThenImportGivesBackTheSameProject)
{
    orvalund::test::makeRichProject(data->dataModel);
    const std::string exported = projectText();
    const std::string path = folder.file("gig.orvalund.project.json");

    exportTo(path);
    EXPECT_EQ(readFile(path), exported);

    // Into a fresh instance of the other host kind.
    controller.reset();
    // build() replaces the data before the controller, so the old controller has to be gone by now
    // or it would outlive the record it was built on.
    build(false);
    // Without this difference the equality after the import would prove nothing.
    ASSERT_NE(projectText(), exported);
    importFrom(path);

    EXPECT_EQ(projectText(), exported);
    EXPECT_TRUE(dialogs.warnings.empty());
    EXPECT_TRUE(data->viewModel.mainView.showLayers.get()) << "an import updates the display switches";
}

TEST_F(SetupControllerFiles, FailedImportWarnsAndLeavesTheProjectAsItWas)
{
    // A valid project whose second layer is broken: the first layer would read.
    orvalund::DataModel other;
    orvalund::test::makeRichProject(other);
    auto brokenLayer = nlohmann::json::parse(orvalund::projectToText(other));
    // The result is still well-formed JSON, so this case fails on its content and not on its
    // syntax.
    brokenLayer["main"]["session"]["group"]["layers"][1]["x"] = "not a control";
    auto missingKey = nlohmann::json::parse(orvalund::projectToText(other));
    missingKey.erase("setup");

    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "not JSON", "this is no project" },
        { "empty file", "" },
        { "broken layer", brokenLayer.dump(4) },
        { "no setup object", missingKey.dump(4) },
    };

    // Moves the project off the default of 200 before the snapshots are taken.
    data->dataModel.controlFrequency.set(77);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Warnings pile up in the fake, so the count of one below holds only if each case starts
        // with none.
        dialogs.warnings.clear();
        const std::string before = projectText();

        // Each case overwrites the same file, because the stream that writes it truncates what was
        // there.
        importFrom(folder.write("project.json", c.text));

        ASSERT_EQ(dialogs.warnings.size(), 1u);
        EXPECT_EQ(dialogs.warnings[0].title, "orvalund-ff");
        // The reader itself supplies the expected reason, so this pins the prefix and the
        // pass-through but not the parser's wording.
        EXPECT_EQ(dialogs.warnings[0].message, "File error: " + readFailure(c.text));
        EXPECT_EQ(dialogs.warnings[0].buttonText, "ok");
        EXPECT_EQ(projectText(), before);
    }
}

// A long file that breaks only at its end: the warning names the place and quotes only the end
// of what was read before it, not the whole file.
TEST_F(SetupControllerFiles, ImportOfALongBrokenFileShowsAShortError)
{
    const std::string before = projectText();
    importFrom(folder.write("project.json", std::string(1'000'000, '\n') + "x"));

    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0].message,
              "File error: [json.exception.parse_error.101] parse error at line 1000001, column 1: syntax error "
              "while parsing value - invalid literal; last read: '...<U+000A><U+000A><U+000A><U+000A>x'");
    EXPECT_EQ(projectText(), before);
}

TEST_F(SetupControllerFiles, ImportOfAFileThatIsGoneWarns)
{
    const std::string before = projectText();
    // file() only joins the name to the folder and creates nothing, so there is no file at this
    // path.
    importFrom(folder.file("vanished.json"));

    ASSERT_EQ(dialogs.warnings.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(dialogs.warnings[0].message.rfind("File error: ", 0), 0u);
    // Some reason must follow the prefix; its wording is left open.
    EXPECT_GT(dialogs.warnings[0].message.size(), std::string("File error: ").size());
    EXPECT_EQ(projectText(), before);
}

TEST_F(SetupControllerFiles, FailedExportWarnsAndWritesNothing)
{
    // The parent folder is never created, so the file cannot be opened for writing.
    const std::string path = folder.file("no-such-folder/p.orvalund.project.json");
    exportTo(path);

    ASSERT_EQ(dialogs.warnings.size(), 1u);
    EXPECT_EQ(dialogs.warnings[0].title, "orvalund-ff");
    EXPECT_EQ(dialogs.warnings[0].message.rfind("File error: ", 0), 0u);
    EXPECT_NE(dialogs.warnings[0].message.find("no-such-folder"), std::string::npos);
    EXPECT_EQ(dialogs.warnings[0].buttonText, "ok");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SetupControllerFiles, CancelledDialogsDoNothing)
{
    const std::string before = projectText();
    press(data->viewModel.setupView.importButton);
    dialogs.cancel();
    press(data->viewModel.setupView.exportButton);
    dialogs.cancel();

    EXPECT_EQ(projectText(), before);
    EXPECT_TRUE(dialogs.warnings.empty());
    // The fixture creates this folder empty, so any entry would have come from a cancelled dialog.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// Two plug-in instances in one host share the one file chooser: the second export replaces
// the first dialog, and the answer writes the second instance's project only.
TEST_F(SetupControllerFiles, EachInstanceExportsItsOwnProject)
{
    data->dataModel.controlFrequency.set(11);
    orvalund::ControllerData secondData(false, devices);
    // Declared after its data, so it is destroyed first. It shares the fixture's devices and
    // delays, while 11 and 22 mark the two projects.
    orvalund::SetupController second(secondData, delays);
    secondData.dataModel.controlFrequency.set(22);

    press(data->viewModel.setupView.exportButton);
    press(secondData.viewModel.setupView.exportButton);
    const std::string path = folder.file("second.orvalund.project.json");
    // The fake keeps a single open dialog, and the second press overwrote the first one, so this
    // answer can reach only the second request.
    dialogs.choose(path);

    EXPECT_EQ(readFile(path), orvalund::projectToText(secondData.dataModel));
    EXPECT_FALSE(dialogs.isOpen()) << "the first instance's dialog was replaced and never answers";
}

// An answer that arrives after the controller is gone is dropped; the request it writes into
// is still alive (held by the dialog), which ASan checks.
TEST_F(SetupControllerFiles, AnswersAfterTheControllerIsGoneAreDropped)
{
    orvalund::DataModel other;
    orvalund::test::makeRichProject(other);
    // The file has to be readable: then an unchanged project means the answer was dropped, not
    // that the import failed.
    const std::string validFile = folder.write("valid.json", orvalund::projectToText(other));
    const std::string before = projectText();

    press(data->viewModel.setupView.importButton);
    controller.reset();
    dialogs.choose(validFile);
    EXPECT_EQ(projectText(), before);

    build(true);
    press(data->viewModel.setupView.exportButton);
    controller.reset();
    const std::string exportPath = folder.file("late.orvalund.project.json");
    dialogs.choose(exportPath);
    EXPECT_FALSE(std::filesystem::exists(exportPath));

    // And the buttons no longer open anything.
    const auto launches = dialogs.launches.size();
    // The buttons belong to the data, which outlives the controller, so they can still be pressed
    // here.
    press(data->viewModel.setupView.importButton);
    press(data->viewModel.setupView.exportButton);
    EXPECT_EQ(dialogs.launches.size(), launches);
    EXPECT_TRUE(dialogs.warnings.empty());
}

} // namespace
