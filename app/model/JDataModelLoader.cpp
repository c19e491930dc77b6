#include "app/model/DataModelLoader.h"

#include "app/model/DataModelJSON.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace Tessvar
{

namespace
{
constexpr const char* appName = "orvalund-ff";
constexpr const char* dataKey = "data";

std::mutex& instanceFolderMutex()
{
    static std::mutex m;
    return m;
}

std::string& instanceFolder()
{
    static std::string folder;
    return folder;
}

juce::PropertiesFile::Options makeOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = appName;
    o.filenameSuffix = appName;
    o.folderName = appName;
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = true;
    o.millisecondsBeforeSaving = 333;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}
} // namespace

struct DataModelLoader::State
{
    // Guards the settings objects against a store closed on another thread meanwhile.
    std::mutex mutex;
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::ApplicationProperties> properties;
    // The settings file of a store pointed at its own folder.
    std::unique_ptr<juce::PropertiesFile> ownFile;
    juce::PropertiesFile* settingsFile = nullptr;
    std::atomic<bool> closed { false };
    std::atomic<std::uint64_t> completedSaves { 0 };
    std::function<void()> stored;
    std::string keptAsidePath;

    // Saves that follow ones asked for while others ran; message thread only. Owned here, so
    // that none is left behind when the store goes.
    struct FollowingSaves : juce::Timer
    {
        std::vector<std::function<void()>> saves;
        void timerCallback() override
        {
            stopTimer();
            auto run = std::move(saves);
            saves.clear();
            for (auto& save : run)
                save();
        }
    };
    FollowingSaves followingSaves;

    // Message thread only, with `mutex` held.
    void storeText(const orvalund::DataModel& model)
    {
        if (closed.load() || settingsFile == nullptr)
            return;
        const auto text = orvalund::projectToText(model);
        // Marks the file as changed; it writes itself 333 ms after the last change.
        settingsFile->setValue(dataKey, juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
        completedSaves.fetch_add(1);
        if (stored)
            stored();
    }

    // Keeps stored content that could not be read, so a failed start loses nothing.
    void keepAside(const void* data, std::size_t size)
    {
        if (settingsFile == nullptr)
            return;
        const auto settings = settingsFile->getFile();
        const auto target =
            settings.getSiblingFile(settings.getFileName() + ".unreadable.json").getNonexistentSibling(false);
        if (target.getParentDirectory().createDirectory() && target.replaceWithData(data, size))
        {
            keptAsidePath = target.getFullPathName().toStdString();
            std::printf("%s: unreadable state kept in '%s'\n", appName, keptAsidePath.c_str());
        }
        else
        {
            std::printf("%s: couldn't keep unreadable state in '%s'\n", appName, target.getFullPathName().toRawUTF8());
        }
        std::fflush(stdout);
    }
};

DataModelLoader& DataModelLoader::instance()
{
    static DataModelLoader loader([] {
        std::lock_guard<std::mutex> lock(instanceFolderMutex());
        return instanceFolder();
    }());
    return loader;
}

void DataModelLoader::setInstanceSettingsFolder(const std::string& utf8Folder)
{
    std::lock_guard<std::mutex> lock(instanceFolderMutex());
    instanceFolder() = utf8Folder;
}

DataModelLoader::DataModelLoader(const std::string& utf8SettingsFolder) : state(std::make_shared<State>())
{
    state->options = makeOptions();
    if (utf8SettingsFolder.empty())
    {
        state->properties = std::make_unique<juce::ApplicationProperties>();
        state->properties->setStorageParameters(state->options);
        state->settingsFile = state->properties->getCommonSettings(true);
    }
    else
    {
        const auto name = state->options.getDefaultFile().getFileName();
        const auto file = juce::File(juce::String::fromUTF8(utf8SettingsFolder.c_str())).getChildFile(name);
        state->ownFile = std::make_unique<juce::PropertiesFile>(file, state->options);
        state->settingsFile = state->ownFile.get();
    }
}

DataModelLoader::~DataModelLoader()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->closed.store(true);
    state->settingsFile = nullptr;
    // A file with an unsaved change writes itself when destroyed.
    state->ownFile.reset();
    state->properties.reset();
}

void DataModelLoader::Save(orvalund::DataModel& model)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->storeText(model);
        return;
    }

    if (state->closed.load())
        return;
    auto lifetime = model.lifetime;
    // One save at a time; one asked for meanwhile follows it and stores the model as it is then.
    // Asked for first, so that a save ending meanwhile either sees it or has let this one post.
    lifetime->saveAgain.store(true);
    if (lifetime->savePosted.exchange(true))
        return;
    lifetime->saveAgain.store(false);
    if (!postSave(state, lifetime, model, 0))
        lifetime->savePosted.store(false);
}

bool DataModelLoader::postSave(const std::shared_ptr<State>& state,
                               const std::shared_ptr<orvalund::DataModelLifetime>& lifetime, orvalund::DataModel& model,
                               int delayMilliseconds)
{
    std::weak_ptr<State> weakState = state;
    auto save = [weakState, lifetime, &model] {
        const auto s = weakState.lock();
        if (s == nullptr)
        {
            // A store made later may take this model's requests.
            lifetime->savePosted.store(false);
            return;
        }
        std::unique_lock<std::mutex> modelLock(lifetime->mutex);
        if (!lifetime->alive)
            return;
        // Requests made until now are served by this save, which stores the model as it is.
        lifetime->saveAgain.store(false);
        const auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->storeText(model);
        }
        modelLock.unlock();
        // A save asked for while this one ran waits as long as this one took: saves slower than
        // they are asked for would otherwise follow each other with no input taken between
        // them, and a held touch that asks for them would never see its release.
        const auto took = std::chrono::steady_clock::now() - started;
        lifetime->savePosted.store(false);
        if (lifetime->saveAgain.exchange(false) && !lifetime->savePosted.exchange(true))
        {
            const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
            if (!postSave(s, lifetime, model, int(std::max<long long>(1, pause))))
                lifetime->savePosted.store(false);
        }
    };
    if (delayMilliseconds <= 0)
        return juce::MessageManager::callAsync(std::move(save));
    state->followingSaves.saves.push_back(std::move(save));
    state->followingSaves.startTimer(delayMilliseconds);
    return true;
}

void DataModelLoader::ForceSave(orvalund::DataModel& model)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->closed.load() || state->settingsFile == nullptr)
        return;
    state->storeText(model);
    state->settingsFile->save();
}

void DataModelLoader::Load(orvalund::DataModel& model)
{
    std::string text = "{}";
    bool stored = false;
    juce::MemoryBlock unreadableFile;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->settingsFile != nullptr && state->settingsFile->containsKey(dataKey))
        {
            text = state->settingsFile->getValue(dataKey).toStdString();
            stored = true;
        }
        else if (state->settingsFile != nullptr && !state->settingsFile->isValidFile())
        {
            // A settings file that JUCE could not read would be overwritten by the next save.
            state->settingsFile->getFile().loadFileAsData(unreadableFile);
        }
    }

    try
    {
        orvalund::readProjectText(text, model);
        return;
    }
    catch (const std::exception& e)
    {
        std::printf("%s: couldn't load state: '%s'\n", appName, e.what());
    }
    catch (...)
    {
        std::printf("%s: couldn't load state: '%s'\n", appName, "unknown failure");
    }
    std::fflush(stdout);

    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (stored && !text.empty())
            state->keepAside(text.data(), text.size());
        else if (unreadableFile.getSize() > 0)
            state->keepAside(unreadableFile.getData(), unreadableFile.getSize());
    }
    orvalund::resetProjectToDefaults(model);
}

void DataModelLoader::ToJSONString(const orvalund::DataModel& model, std::string& text)
{
    text = orvalund::projectToText(model);
}

bool DataModelLoader::FromJSONString(orvalund::DataModel& model, const std::string& text)
{
    try
    {
        orvalund::readProjectText(text, model);
        return true;
    }
    catch (const std::exception& e)
    {
        std::printf("JSON ERROR: %s\n", e.what());
        std::fflush(stdout);
        return false;
    }
}

std::string DataModelLoader::getSettingsFilePath() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->settingsFile == nullptr)
        return {};
    return state->settingsFile->getFile().getFullPathName().toStdString();
}

std::string DataModelLoader::getKeptAsidePath() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->keptAsidePath;
}

void DataModelLoader::setStoredListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->stored = std::move(listener);
}

std::uint64_t DataModelLoader::getCompletedSaveCount() const
{
    return state->completedSaves.load();
}

} // namespace Tessvar
