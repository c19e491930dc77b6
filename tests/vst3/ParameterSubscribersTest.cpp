// The model side of the host parameters without JUCE: what each subscriber sends to the host,
// what it makes of a host value, the per-thread echo guard and detaching. A stand-in host
// parameter behaves as JUCE's does: setting a value hands it straight back to the subscriber
// on the same thread, as the parameter shows it.

#include "extras/ParameterSubscribers.h"
#include "framework/core/Values.h"
#include "tests/support/ActionCounter.h"
#include "tests/support/ThreadProbes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using namespace Tessvar;

// One host parameter: records the edits sent to it and hands each value back through
// `shown` (what the JUCE parameter would show for it), as JUCE's setValue does.
class StandInParameter final : public IHostParameter
{
public:
    struct Edit
    {
        float value = 0.0f;
        std::thread::id thread;
    };

    explicit StandInParameter(std::function<float(float)> shownFor) : shown(std::move(shownFor)) {}

    void sendEdit(float normalised) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++begins;
        }
        if (insideEdit)
            insideEdit(normalised);
        if (subscriber != nullptr)
            subscriber->hostValueChanged(shown(normalised));
        std::lock_guard<std::mutex> lock(mutex);
        edits.push_back({ normalised, std::this_thread::get_id() });
        ++ends;
    }

    // A restored value: set and handed back like an edit, but without its begin and end.
    void sendRestored(float normalised) override
    {
        if (subscriber != nullptr)
            subscriber->hostValueChanged(shown(normalised));
        std::lock_guard<std::mutex> lock(mutex);
        restored.push_back(normalised);
    }

    // The host setting the parameter.
    void hostSets(float normalised) { subscriber->hostValueChanged(shown(normalised)); }

    std::vector<Edit> takeEdits()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto taken = std::move(edits);
        edits.clear();
        return taken;
    }

    ParameterSubscriber* subscriber = nullptr;
    std::function<void(float)> insideEdit;
    std::vector<float> restored;
    std::mutex mutex;
    int begins = 0;
    int ends = 0;

private:
    std::function<float(float)> shown;
    std::vector<Edit> edits;
};

float asFloat(float x)
{
    return x;
}

// Binds a subscriber to a stand-in parameter; the parameter stays owned by the subscriber.
template <typename S>
StandInParameter& connect(S& subscriber, std::function<float(float)> shown = asFloat)
{
    auto parameter = std::make_unique<StandInParameter>(std::move(shown));
    auto& p = *parameter;
    p.subscriber = &subscriber;
    subscriber.connect(std::move(parameter));
    return p;
}

// A restored state's values reach the host without a gesture: model changes made on the
// restoring thread while its scope lives, and the values shown afterwards. Another thread's
// change meanwhile is still an edit, and nothing comes back into the model.
TEST(ParameterSubscriber, WhileRestoringModelChangesReachTheHostWithoutAnEdit)
{
    Vantaform::AtomicFloatValue model { 0.0f };
    SubscriberAtomicFloat subscriber(model.value, model.action, ParameterRange { 0, 2, 0 });
    auto& parameter = connect(subscriber);
    OvfTest::ActionCounter performed(model.action);

    {
        RestoreScope scope;
        EXPECT_TRUE(RestoreScope::isRestoring());
        {
            RestoreScope nested;
        }
        EXPECT_TRUE(RestoreScope::isRestoring());
        model.set(1.0f);
        std::thread other([&] { model.set(1.5f); });
        other.join();
        model.set(0.5f);
        subscriber.showModelValue();
    }
    EXPECT_FALSE(RestoreScope::isRestoring());

    EXPECT_EQ(parameter.restored, (std::vector<float> { 0.5f, 0.25f, 0.25f }));
    const auto edits = parameter.takeEdits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].value, 0.75f);
    EXPECT_EQ(parameter.begins, 1);
    // Three sets, no echo of the restored values back into the model.
    EXPECT_EQ(performed.count.load(), 3);
    EXPECT_EQ(model.get(), 0.5f);

    // Outside the scope a change is an edit again.
    model.set(2.0f);
    EXPECT_EQ(parameter.takeEdits().size(), 1u);
    EXPECT_EQ(parameter.restored.size(), 3u);
}

TEST(ParameterSubscriber, SendsEachModelValueAsItsNormalisedValue)
{
    // The model value and what it is sent as, for each kind of payload.
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<ParameterSubscriber>(Vantaform::Action&)> make;
        float expected;
    };
    float plainFloat = 3.0f;
    std::int32_t plainInt = -2;
    std::uint64_t plainIndex = 2;
    bool plainBool = true;
    std::atomic<bool> atomicBool { false };
    std::atomic<float> atomicFloat { 0.25f };
    std::atomic<std::uint64_t> atomicIndex { 3 };
    std::atomic<std::uint64_t> onlyOption { 0 };
    float flat = 7.0f;

    const std::vector<Case> cases = {
        { "float in 2..6",
          [&](auto& a) {
              return std::make_unique<Subscriber<float>>(plainFloat, a, ParameterRange { 2, 6, 2 });
          },
          0.25f },
        { "int in -4..4",
          [&](auto& a) {
              return std::make_unique<Subscriber<std::int32_t>>(plainInt, a, ParameterRange { -4, 4, 0 });
          },
          0.25f },
        { "enum of 5",
          [&](auto& a) {
              return std::make_unique<Subscriber<std::uint64_t>>(plainIndex, a, ParameterRange { 0, 4, 0 });
          },
          0.5f },
        { "bool on", [&](auto& a) { return std::make_unique<SubscriberBool>(plainBool, a); }, 1.0f },
        { "atomic bool off", [&](auto& a) { return std::make_unique<SubscriberAtomicBool>(atomicBool, a); }, 0.0f },
        { "atomic float 0..1",
          [&](auto& a) {
              return std::make_unique<SubscriberAtomicFloat>(atomicFloat, a, ParameterRange { 0, 1, 0 });
          },
          0.25f },
        { "atomic enum of 4",
          [&](auto& a) {
              return std::make_unique<SubscriberAtomicSizeT>(atomicIndex, a, ParameterRange { 0, 3, 0 });
          },
          1.0f },
        { "enum of one option",
          [&](auto& a) {
              return std::make_unique<SubscriberAtomicSizeT>(onlyOption, a, ParameterRange { 0, 0, 0 });
          },
          0.0f },
        { "float with max = min",
          [&](auto& a) {
              return std::make_unique<Subscriber<float>>(flat, a, ParameterRange { 5, 5, 5 });
          },
          0.0f },
        // Not clamped: a model value beyond the range goes out as it is.
        { "float beyond its range",
          [&](auto& a) {
              return std::make_unique<Subscriber<float>>(plainFloat, a, ParameterRange { 0, 2, 0 });
          },
          1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vantaform::Action action;
        auto subscriber = c.make(action);
        auto& parameter = connect(*subscriber, [](float) { return NAN; });
        // Connecting sends nothing; the host keeps its default until the model changes.
        EXPECT_EQ(parameter.begins, 0);

        action.perform();
        const auto edits = parameter.takeEdits();
        ASSERT_EQ(edits.size(), 1u);
        EXPECT_FLOAT_EQ(edits[0].value, c.expected);
        EXPECT_EQ(parameter.begins, 1);
        EXPECT_EQ(parameter.ends, 1);
        subscriber->detach();
    }
}

TEST(ParameterSubscriber, StoresWhatTheHostShowsAndAnnouncesOnlyChanges)
{
    Vantaform::AtomicFloatValue x;
    SubscriberAtomicFloat xs(x.value, x.action, { 0, 1, 0 });
    auto& xp = connect(xs);
    Vantaform::AtomicSizeTValue index;
    SubscriberAtomicSizeT is(index.value, index.action, { 0, 3, 0 });
    auto& ip = connect(is);
    Vantaform::AtomicBoolValue toggle;
    SubscriberAtomicBool ts(toggle.value, toggle.action);
    auto& tp = connect(ts);
    OvfTest::ActionCounter xPerformed(x.action), indexPerformed(index.action), togglePerformed(toggle.action);

    xp.hostSets(0.625f);
    EXPECT_EQ(x.get(), 0.625f);
    EXPECT_EQ(xPerformed.count, 1);
    // The value it already holds: nothing is performed.
    xp.hostSets(0.625f);
    EXPECT_EQ(xPerformed.count, 1);

    // Index values are truncated toward zero; a negative one gives 0.
    ip.hostSets(2.75f);
    EXPECT_EQ(index.get(), 2u);
    ip.hostSets(-1.0f);
    EXPECT_EQ(index.get(), 0u);
    EXPECT_EQ(indexPerformed.count, 2);

    // A switch is announced every time, changed or not.
    tp.hostSets(1.0f);
    tp.hostSets(1.0f);
    EXPECT_TRUE(toggle.get());
    EXPECT_EQ(togglePerformed.count, 2);

    // None of these went back to the host.
    EXPECT_TRUE(xp.takeEdits().empty());
    EXPECT_TRUE(ip.takeEdits().empty());
    EXPECT_TRUE(tp.takeEdits().empty());
}

TEST(ParameterSubscriber, AModelChangeIsOneEditAndItsHandBackIsNoEcho)
{
    Vantaform::AtomicFloatValue y;
    SubscriberAtomicFloat ys(y.value, y.action, { 0, 1, 0 });
    // The host shows a slightly different value than it was given, so an echo would store it.
    auto& yp = connect(ys, [](float v) { return v + 0.001f; });
    OvfTest::ActionCounter performed(y.action);

    y.set(0.5f);
    const auto edits = yp.takeEdits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].value, 0.5f);
    EXPECT_EQ(y.get(), 0.5f);
    EXPECT_EQ(performed.count, 1);
}

TEST(ParameterSubscriber, AHostChangeThatMovesAnotherBoundValueReachesTheHostForThatOne)
{
    // The hold mode's host change makes the model switch the toggle on: that is a change of
    // the model, not an echo, and its parameter is told.
    Vantaform::AtomicSizeTValue mode;
    Vantaform::AtomicBoolValue toggle;
    SubscriberAtomicSizeT ms(mode.value, mode.action, { 0, 3, 0 });
    SubscriberAtomicBool ts(toggle.value, toggle.action);
    auto& mp = connect(ms);
    auto& tp = connect(ts);
    Vantaform::SubscribeWithoutUpdateToActionFunction follow(mode.action, [&] { toggle.set(mode.get() == 2); });

    mp.hostSets(2.0f);
    EXPECT_TRUE(mp.takeEdits().empty());
    const auto toggleEdits = tp.takeEdits();
    ASSERT_EQ(toggleEdits.size(), 1u);
    EXPECT_EQ(toggleEdits[0].value, 1.0f);
}

// Host and model change the same value on two threads at the same moment: the model thread
// is inside its edit towards the host when the host thread's value arrives. Both arrive: the
// host gets the model's edit, the model gets the host's value and announces it.
TEST(ParameterSubscriber, AHostChangeAndAModelChangeAtTheSameMomentBothArrive)
{
    Vantaform::AtomicFloatValue x;
    SubscriberAtomicFloat xs(x.value, x.action, { 0, 1, 0 });
    auto& xp = connect(xs);

    std::mutex mutex;
    std::condition_variable changed;
    bool modelInsideEdit = false;
    xp.insideEdit = [&](float) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            modelInsideEdit = true;
        }
        changed.notify_all();
        // Stays in the edit until the host's value has been stored.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (x.get() != 0.25f && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };

    std::vector<std::pair<float, std::thread::id>> announced;
    std::mutex announcedMutex;
    Vantaform::SubscribeWithoutUpdateToActionFunction record(x.action, [&] {
        std::lock_guard<std::mutex> lock(announcedMutex);
        announced.emplace_back(x.get(), std::this_thread::get_id());
    });

    std::thread model([&] { x.set(0.75f); });
    std::thread::id hostId;
    std::thread host([&] {
        hostId = std::this_thread::get_id();
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return modelInsideEdit; });
        }
        xp.hostSets(0.25f);
    });
    const auto modelId = model.get_id();
    model.join();
    host.join();

    const auto edits = xp.takeEdits();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].value, 0.75f);
    EXPECT_EQ(edits[0].thread, modelId);
    EXPECT_EQ(x.get(), 0.25f);
    std::lock_guard<std::mutex> lock(announcedMutex);
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), std::make_pair(0.25f, hostId));
}

TEST(ParameterSubscriber, DetachedItNeitherSendsNorTakes)
{
    Vantaform::AtomicFloatValue x;
    SubscriberAtomicFloat xs(x.value, x.action, { 0, 1, 0 });
    auto& xp = connect(xs);
    const auto before = x.action.subscriberCount();

    xs.detach();
    EXPECT_EQ(x.action.subscriberCount(), before - 1);
    x.set(0.5f);
    EXPECT_TRUE(xp.takeEdits().empty());
    xp.hostSets(0.25f);
    EXPECT_EQ(x.get(), 0.5f);
    xs.detach();
}

TEST(ParameterSubscriber, DetachWaitsForAHostValueBeingAnnounced)
{
    Vantaform::AtomicFloatValue x;
    auto xs = std::make_unique<SubscriberAtomicFloat>(x.value, x.action, ParameterRange { 0, 1, 0 });
    auto& xp = connect(*xs);
    OvfTest::BlockingSubscriber slow(x.action);

    std::thread host([&] { xp.hostSets(0.5f); });
    ASSERT_TRUE(slow.waitUntilEntered());
    xs->detach();
    EXPECT_TRUE(slow.left.load());
    host.join();
}

TEST(ParameterSubscriber, OutlivingItsModelIsSafe)
{
    // The host's parameters go after the model: a detached subscriber then touches nothing.
    std::unique_ptr<ParameterSubscriber> subscriber;
    {
        auto x = std::make_unique<Vantaform::AtomicFloatValue>();
        subscriber = std::make_unique<SubscriberAtomicFloat>(x->value, x->action, ParameterRange { 0, 1, 0 });
        connect(*subscriber);
        subscriber->detach();
    }
    subscriber.reset();

    // Even without detaching, the model's action lets go of it when the model goes.
    {
        auto x = std::make_unique<Vantaform::AtomicFloatValue>();
        subscriber = std::make_unique<SubscriberAtomicFloat>(x->value, x->action, ParameterRange { 0, 1, 0 });
        connect(*subscriber);
    }
    subscriber.reset();
}

} // namespace
