#include "app/model/DataModelJSON.h"
#include "app/model/DataModelLoader.h"

#include "tests/model/ProjectFixtures.h"
#include "tests/support/JMessageLoop.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

using namespace orvalund;
namespace fs = std::filesystem;

namespace
{
// Every store here lives in its own temporary folder, never in the real settings location.
class ProjectStore : public ::testing::Test
{
protected:
    std::string folderText() const { return folder.path.string(); }
    fs::path settingsFile() const { return folder.path / "orvalund-ff.orvalund-ff"; }

    // What another run left in the settings file.
    void storeData(const std::string& text)
    {
        juce::PropertiesFile file(juce::File(settingsFile().string()), options());
        file.setValue("data", juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        ASSERT_TRUE(file.save());
    }

    std::string storedData()
    {
        juce::PropertiesFile file(juce::File(settingsFile().string()), options());
        return file.getValue("data").toStdString();
    }

    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.millisecondsBeforeSaving = 0;
        return o;
    }

    // Everything posted so far has run when it returns.
    static void runMessages(int ms = 30) { OvfTest::runMessages(ms); }

    juce::ScopedJuceInitialiser_GUI juce;
    test::TemporaryFolder folder;
};
} // namespace

TEST_F(ProjectStore, FirstStartResetsToDefaultsAndSaysWhy)
{
    Tessvar::DataModelLoader store(folderText());
    EXPECT_EQ(fs::path(store.getSettingsFilePath()), settingsFile());
    DataModel m;
    test::makeRichProject(m);
    m.main.session.tempo.set(90.0f);

    testing::internal::CaptureStdout();
    store.Load(m);
    const auto printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "orvalund-ff: couldn't load state: '[json.exception.out_of_range.403] key 'main' not found'\n");
    EXPECT_EQ(projectToText(m), projectToText(DataModel {}));
    EXPECT_EQ(m.main.session.tempo.get(), 90.0f);
    EXPECT_EQ(store.getKeptAsidePath(), ""); // nothing was stored, nothing to keep
}

TEST_F(ProjectStore, LoadsAStoredProjectWithAByteOrderMark)
{
    DataModel rich;
    test::makeRichProject(rich);
    storeData("\xEF\xBB\xBF" + projectToText(rich));

    Tessvar::DataModelLoader store(folderText());
    DataModel m;
    testing::internal::CaptureStdout();
    store.Load(m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(projectToText(m), projectToText(rich));
}

TEST_F(ProjectStore, UnreadableStoredTextIsKeptAsideBeforeTheReset)
{
    struct Case
    {
        std::string stored;
        std::string printedStart;
    };
    const Case cases[] = {
        { "\xEF\xBB\xBF", "orvalund-ff: couldn't load state: '[json.exception.parse_error.101]" },
        { "{\"main\": {\"session\": 1}}", "orvalund-ff: couldn't load state: '[json.exception.type_error.304]" },
    };
    for (const auto& c : cases)
    {
        storeData(c.stored);
        Tessvar::DataModelLoader store(folderText());
        DataModel m;
        test::makeRichProject(m);

        testing::internal::CaptureStdout();
        store.Load(m);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind(c.printedStart, 0), 0u) << printed;
        EXPECT_EQ(projectToText(m), projectToText(DataModel {}));

        const fs::path kept = store.getKeptAsidePath();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.parent_path(), folder.path);
        EXPECT_EQ(test::readWholeFile(kept), c.stored);
        EXPECT_NE(printed.find(kept.string()), std::string::npos);
    }
    // A second failure does not overwrite the first one's copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 3);
}

TEST_F(ProjectStore, AnUnreadableSettingsFileIsKeptAsideToo)
{
    const std::string garbage = "<PROPERTIES><VALUE name=\"data\" val=\"{";
    {
        std::ofstream out(settingsFile(), std::ios::binary);
        out << garbage;
    }
    Tessvar::DataModelLoader store(folderText());
    DataModel m;
    testing::internal::CaptureStdout();
    store.Load(m);
    (void) testing::internal::GetCapturedStdout();
    EXPECT_EQ(projectToText(m), projectToText(DataModel {}));
    ASSERT_FALSE(store.getKeptAsidePath().empty());
    EXPECT_EQ(test::readWholeFile(store.getKeptAsidePath()), garbage);
}

TEST_F(ProjectStore, ForceSaveWritesAtOnceAndTheNextStartLoadsIt)
{
    DataModel rich;
    test::makeRichProject(rich);
    {
        Tessvar::DataModelLoader store(folderText());
        store.ForceSave(rich);
        EXPECT_EQ(storedData(), projectToText(rich));
    }
    Tessvar::DataModelLoader next(folderText());
    DataModel m;
    next.Load(m);
    EXPECT_EQ(projectToText(m), projectToText(rich));
}

TEST_F(ProjectStore, ForceSaveOffTheMessageThreadDoesNothing)
{
    Tessvar::DataModelLoader store(folderText());
    DataModel m;
    std::thread([&] { store.ForceSave(m); }).join();
    runMessages();
    EXPECT_FALSE(fs::exists(settingsFile()));
    EXPECT_EQ(store.getCompletedSaveCount(), 0u);
}

TEST_F(ProjectStore, SavesFromOtherThreadsAreCoalesced)
{
    Tessvar::DataModelLoader store(folderText());
    DataModel m;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
        {
            m.controlFrequency.set(static_cast<std::uint64_t>(100 + i));
            store.Save(m);
        }
    }).join();
    EXPECT_EQ(store.getCompletedSaveCount(), 0u); // nothing saved off the message thread

    // The waiting save stores the project as it is when it runs.
    m.main.session.sessionID.set("when it runs");
    runMessages();
    EXPECT_EQ(store.getCompletedSaveCount(), 1u);
    store.ForceSave(m);
    const auto stored = storedData();
    EXPECT_NE(stored.find("\"sessionID\": \"when it runs\""), std::string::npos);
    EXPECT_NE(stored.find("\"controlFrequency\": 102"), std::string::npos);

    // Once it has run, the next request posts again.
    std::thread([&] { store.Save(m); }).join();
    runMessages();
    EXPECT_EQ(store.getCompletedSaveCount(), 3u); // the posted one and the forced one before it
}

// A save asked for while another runs follows it, but not before the message loop has taken
// what came meanwhile: saves slower than they are asked for (a held touch asks every 100 ms)
// would otherwise run back to back and starve the program's input.
TEST_F(ProjectStore, ASaveAskedForWhileOneRunsFollowsAfterWhatCameMeanwhile)
{
    Tessvar::DataModelLoader store(folderText());
    DataModel m;
    std::vector<std::string> order;
    store.setStoredListener([&] {
        order.push_back("save");
        if (order.size() == 1)
        {
            // Another save is asked for, and then input arrives, while the first one runs.
            std::thread([&] {
                m.controlFrequency.set(7);
                store.Save(m);
            }).join();
            juce::MessageManager::callAsync([&] { order.push_back("input"); });
        }
    });
    std::thread([&] { store.Save(m); }).join();
    ASSERT_TRUE(OvfTest::runMessagesUntil([&] { return order.size() >= 3; }));
    EXPECT_EQ(order, (std::vector<std::string> { "save", "input", "save" }));

    // Nothing more follows: one request, one more save.
    OvfTest::runMessages(50);
    EXPECT_EQ(order.size(), 3u);
    store.setStoredListener({});
}

TEST_F(ProjectStore, NoWriteAfterTheStoreIsClosedOrTheModelIsGone)
{
    {
        Tessvar::DataModelLoader store(folderText());
        DataModel m;
        std::thread([&] { store.Save(m); }).join();
    } // store and model gone while their save waits
    runMessages();
    EXPECT_FALSE(fs::exists(settingsFile()));

    Tessvar::DataModelLoader store(folderText());
    {
        DataModel m;
        std::thread([&] { store.Save(m); }).join();
    }
    runMessages();
    EXPECT_EQ(store.getCompletedSaveCount(), 0u);
}

TEST_F(ProjectStore, SaveOnTheMessageThreadWritesAfterItsDelay)
{
    Tessvar::DataModelLoader store(folderText());
    DataModel m;
    m.main.session.sessionID.set("delayed");
    store.Save(m);
    EXPECT_EQ(store.getCompletedSaveCount(), 1u);
    EXPECT_FALSE(fs::exists(settingsFile()));
    // The settings file writes itself a moment later.
    EXPECT_TRUE(OvfTest::runMessagesUntil([&] { return fs::exists(settingsFile()); }));
    EXPECT_NE(storedData().find("\"sessionID\": \"delayed\""), std::string::npos);
}

TEST_F(ProjectStore, JsonStringHelpers)
{
    DataModel rich;
    test::makeRichProject(rich);
    std::string text;
    Tessvar::DataModelLoader::ToJSONString(rich, text);
    EXPECT_EQ(text, projectToText(rich));

    DataModel m;
    EXPECT_TRUE(Tessvar::DataModelLoader::FromJSONString(m, "\xEF\xBB\xBF" + text));
    EXPECT_EQ(projectToText(m), text);

    DataModel other;
    const auto before = projectToText(other);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Tessvar::DataModelLoader::FromJSONString(other, "{}"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "JSON ERROR: [json.exception.out_of_range.403] key 'main' not found\n");
    EXPECT_EQ(projectToText(other), before);
}
