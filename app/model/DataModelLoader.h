#pragma once

// The project store: the project text kept under "data" in the settings file, a delayed and
// an immediate save, and a load that falls back to a default project. JUCE stays behind this
// header (the settings file is JUCE's); see JDataModelLoader.cpp.

#include "app/model/DataModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tessvar
{

class DataModelLoader
{
public:
    // The process-wide store, built on first use. Uses the folder given to
    // setInstanceSettingsFolder, when one was given before the first use.
    static DataModelLoader& instance();

    // Points the process-wide store at another folder; only effective before its first use.
    // Tests use it so that they never touch the real settings location.
    static void setInstanceSettingsFolder(const std::string& utf8Folder);

    // With an empty folder the settings file is the system's common one (the user's own when
    // the common one is read-only); otherwise it lives in the given folder.
    explicit DataModelLoader(const std::string& utf8SettingsFolder = {});
    ~DataModelLoader();

    DataModelLoader(const DataModelLoader&) = delete;
    DataModelLoader& operator=(const DataModelLoader&) = delete;

    // Stores the model's text. On the message thread at once; from any other thread one save
    // is posted to the message thread, unless one for this model is already waiting or running
    // there: then one more follows it, after a pause as long as that one took. The posted save
    // stores the model as it is when it runs, and does nothing once the store is closed or the
    // model is gone.
    void Save(orvalund::DataModel& model);

    // On the message thread: stores the model's text and writes the settings file at once.
    // Elsewhere it does nothing.
    void ForceSave(orvalund::DataModel& model);

    // Reads the stored project into the model, or resets the model to a default project
    // (printing one line). A stored text that cannot be read is first kept in a file beside
    // the settings file. Never fails to its caller.
    void Load(orvalund::DataModel& model);

    static void ToJSONString(const orvalund::DataModel& model, std::string& text);

    // Reads the text into the model all or nothing; on failure prints "JSON ERROR: ..." and
    // returns false with the model unchanged.
    static bool FromJSONString(orvalund::DataModel& model, const std::string& text);

    // Where the settings file is (UTF-8), and where the last unreadable stored text was kept
    // ("" when none was).
    std::string getSettingsFilePath() const;
    std::string getKeptAsidePath() const;

    // Saves that have stored text into the settings (diagnostics).
    std::uint64_t getCompletedSaveCount() const;
    // Called on the message thread each time a save has stored the text (diagnostics).
    void setStoredListener(std::function<void()> listener);

private:
    struct State;
    std::shared_ptr<State> state;

    static bool postSave(const std::shared_ptr<State>& state,
                         const std::shared_ptr<orvalund::DataModelLifetime>& lifetime, orvalund::DataModel& model,
                         int delayMilliseconds);
};

} // namespace Tessvar
