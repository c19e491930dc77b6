/*
 * Writes projects to files and reads them back, each test in a temporary folder of its own. Models
 * are compared through projectToText, so one string comparison covers the values that the text
 * holds. The failure tests set up an old file or a filled model first and then check that it is
 * still the same after the failed call. Counting the folder's entries shows whether a failed or
 * finished write left anything else behind.
 */
#include "app/model/ProjectFiles.h"
#include "app/model/DataModelJSON.h"

#include "tests/model/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvalund;
namespace fs = std::filesystem;

namespace
{
// u8string gives UTF-8 on any platform, as std::string before C++20 and as std::u8string since;
// the cast lets one body serve both.
std::string utf8(const fs::path& p)
{
    const auto s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Counts direct entries only, subfolders included but not what lies inside them.
std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}
} // namespace

TEST(ProjectFiles, ExportAndImportThroughAUtf8Path)
{
    test::TemporaryFolder folder;
    const auto file = folder.path / fs::path(u8"projekt \u00f8 \u65e5.orvalund.project.json");
    DataModel rich;
    test::makeRichProject(rich);

    const auto result = Tessvar::ExportProjectToFile(rich, utf8(file));
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(test::readWholeFile(file), projectToText(rich));
    EXPECT_EQ(entriesIn(folder.path), 1u); // no temporary left behind

    DataModel m;
    Tessvar::LoadSerializeableObjectFromFile_new(m, utf8(file));
    EXPECT_EQ(projectToText(m), projectToText(rich));
}

TEST(ProjectFiles, FailedExportKeepsTheOldFileAndSaysWhy)
{
    test::TemporaryFolder folder;
    // The longest name a file may have: the temporary beside it cannot be created.
    const auto file = folder.path / std::string(250, 'p');
    {
        std::ofstream old(file, std::ios::binary);
        old << "old project";
    }
    const auto result = Tessvar::TextFileIO::ToFile(utf8(file), "new project");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(utf8(file)), std::string::npos);
    EXPECT_EQ(test::readWholeFile(file), "old project");
    EXPECT_EQ(entriesIn(folder.path), 1u);

    const auto missingFolder = Tessvar::TextFileIO::ToFile(utf8(folder.path / "no" / "such.json"), "x");
    EXPECT_FALSE(missingFolder);
    EXPECT_FALSE(missingFolder.error.empty());

    // Renaming over a folder fails too; the folder and its content stay.
    fs::create_directory(folder.path / "taken");
    EXPECT_FALSE(Tessvar::TextFileIO::ToFile(utf8(folder.path / "taken"), "x"));
    EXPECT_TRUE(fs::is_directory(folder.path / "taken"));
    // The file with the long name and the folder "taken" make two; a third entry would be a
    // leftover of the failed write.
    EXPECT_EQ(entriesIn(folder.path), 2u);
}

TEST(ProjectFiles, FailedImportChangesNothing)
{
    test::TemporaryFolder folder;
    DataModel m;
    test::makeRichProject(m);
    const auto before = projectToText(m);

    // A missing file reads as empty text, which is no valid JSON, hence the parse_error from the
    // import that follows.
    EXPECT_EQ(Tessvar::TextFileIO::FromFile(utf8(folder.path / "missing.json")), "");
    EXPECT_THROW(Tessvar::LoadSerializeableObjectFromFile_new(m, utf8(folder.path / "missing.json")),
                 json::parse_error);
    EXPECT_EQ(projectToText(m), before);

    // Half a good file: sessionID and more would be read before the failure.
    json j = json(DataModel {});
    j["main"]["session"]["sessionID"] = "imported";
    // With one key gone the text is still well-formed, so the failure comes from looking up that
    // key and not from the parser.
    j["setup"].erase("layerEditSliderSelection");
    ASSERT_TRUE(Tessvar::TextFileIO::ToFile(utf8(folder.path / "half.json"), j.dump(4)));
    try
    {
        Tessvar::LoadSerializeableObjectFromFile_new(m, utf8(folder.path / "half.json"));
        ADD_FAILURE() << "no failure";
    }
    catch (const json::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "[json.exception.out_of_range.403] key 'layerEditSliderSelection' not found");
    }
    EXPECT_EQ(projectToText(m), before);
}
