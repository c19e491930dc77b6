/*
 * Adapts the settings loader to the store interface by passing each call straight on. The loader
 * is always reached through a reference; a shared pointer beside it is filled only when the caller
 * supplied the loader.
 */
#include "app/engine/JProjectStore.h"

namespace orvalund
{

namespace
{
class SettingsProjectStore final : public IProjectStore
{
public:
    // `owned` is null for the process-wide store, which lives as long as the process.
    SettingsProjectStore(Tessvar::DataModelLoader& l, std::shared_ptr<Tessvar::DataModelLoader> owned)
        : loader(l),
          keep(std::move(owned))
    {
    }

    void save(DataModel& model) override { loader.Save(model); }
    void forceSave(DataModel& model) override { loader.ForceSave(model); }
    void load(DataModel& model) override { loader.Load(model); }
    std::string keptAsidePath() const override { return loader.getKeptAsidePath(); }

private:
    Tessvar::DataModelLoader& loader;
    // Never read: it keeps a supplied loader alive as long as the reference above.
    std::shared_ptr<Tessvar::DataModelLoader> keep;
};
} // namespace

std::shared_ptr<IProjectStore> makeSettingsProjectStore()
{
    return std::make_shared<SettingsProjectStore>(Tessvar::DataModelLoader::instance(), nullptr);
}

std::shared_ptr<IProjectStore> makeSettingsProjectStore(std::shared_ptr<Tessvar::DataModelLoader> loader)
{
    // Bound before the pointer is moved from; `loader` must not be null.
    auto& l = *loader;
    return std::make_shared<SettingsProjectStore>(l, std::move(loader));
}

void installSettingsProjectStore()
{
    setDefaultProjectStore(makeSettingsProjectStore());
}

} // namespace orvalund
