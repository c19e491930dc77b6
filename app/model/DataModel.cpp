#include "app/model/DataModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvalund
{

namespace
{
// Pulls an index into [0, count - 1] when it lies beyond. The store happens only when the
// value must change and only if nobody changed it meanwhile, so a selection made on another
// thread is never overwritten with a stale clamp. Returns the index to use now.
std::uint64_t clampIndex(AtomicSizeTValue& index, std::size_t count)
{
    std::uint64_t current = index.value.load();
    if (count == 0)
        return current;
    const std::uint64_t last = count - 1;
    while (current > last)
    {
        if (index.value.compare_exchange_weak(current, last))
            return last;
    }
    return current;
}
} // namespace

Layer::Layer()
{
    scenes.value.push_back(std::make_shared<Scene>());
}

Layer::~Layer()
{
    // Active scenes go before the scene list, then the values.
    activeScenes.value.clear();
    scenes.value.clear();
}

float transformScaleFactor(float s)
{
    if (s < 0.0f)
        return std::clamp(s + 1.0f, 0.0f, 1.0f);
    return std::clamp(3.0f * s + 1.0f, 1.0f, 4.0f);
}

namespace
{
float flipFactor(float flip, float e)
{
    const float f = 2.0f * flip - 1.0f;
    if (f > 1.0f)
        return e;
    if (f < -1.0f)
        return -e;
    return f * e;
}
} // namespace

Transform::Transform() : update_matrix([this] { updateMatrix(); })
{
    updateMatrix();
    for (auto* value : { &moveX, &moveY, &rotate, &scale, &flipX, &flipY })
        update_matrix.subscribeWithoutUpdateTo(value->action);
}

void Transform::updateMatrix()
{
    const double angle = static_cast<double>(rotate.get()) * std::numbers::pi * 2.0;
    const double a = std::cos(angle);
    const double b = std::sin(angle);
    const float e = transformScaleFactor(scale.get());
    const double fx = flipFactor(flipX.get(), e);
    const double fy = flipFactor(flipY.get(), e);
    const double mx = moveX.get();
    const double my = moveY.get();

    std::lock_guard<std::mutex> lock(matrixMutex);
    matrix[0] = a * fx;
    matrix[1] = -b * fy;
    matrix[2] = mx;
    matrix[3] = b * fx;
    matrix[4] = a * fy;
    matrix[5] = my;
}

std::array<double, 6> Transform::getMatrix() const
{
    std::lock_guard<std::mutex> lock(matrixMutex);
    return { matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5] };
}

Session::Session()
{
    group.layers.value.push_back(std::make_shared<Layer>());
}

std::size_t Main::getScenesCount() const
{
    std::shared_ptr<Layer> mainLayer;
    {
        std::lock_guard<std::mutex> lock(session.group.layers.mutex);
        if (session.group.layers.value.empty())
            return 0;
        mainLayer = session.group.layers.value.front();
    }
    if (mainLayer == nullptr)
        return 0;
    return mainLayer->scenes.size();
}

std::shared_ptr<Layer> Main::getCurrentLayerPtr()
{
    auto& layers = session.group.layers;
    clampIndex(currentLayer, layers.size());

    std::lock_guard<std::mutex> lock(layers.mutex);
    if (layers.value.empty())
        return nullptr;
    // The list may have shrunk since the clamp: test the range again under the lock.
    const auto index = std::min<std::uint64_t>(currentLayer.get(), layers.value.size() - 1);
    return layers.value[index];
}

std::shared_ptr<Scene> Main::getCurrentScenePtr()
{
    auto& layers = session.group.layers;
    clampIndex(currentScene, getScenesCount());
    clampIndex(currentLayer, layers.size());

    std::lock_guard<std::mutex> layersLock(layers.mutex);
    if (layers.value.empty())
        return nullptr;
    const auto layerIndex = std::min<std::uint64_t>(currentLayer.get(), layers.value.size() - 1);
    const auto& layer = layers.value[layerIndex];
    if (layer == nullptr)
        return nullptr;

    std::lock_guard<std::mutex> scenesLock(layer->scenes.mutex);
    if (layer->scenes.value.empty())
        return nullptr;
    // Every layer should hold the main layer's scene count; stay inside this one's anyway.
    const auto sceneIndex = std::min<std::uint64_t>(currentScene.get(), layer->scenes.value.size() - 1);
    return layer->scenes.value[sceneIndex];
}

DataModel::~DataModel()
{
    // Work posted elsewhere that still refers to this model waits here or finds it gone.
    std::lock_guard<std::mutex> lock(lifetime->mutex);
    lifetime->alive = false;
}

} // namespace orvalund
