/*
 * Checks the view base class: its defaults and setters, its list of sub-views, the hits it holds,
 * its typed implementation slot and the replacing of a callback during calls from another thread.
 * Errors are thrown as C strings, which thrownCString turns into text that can be compared.
 * Callbacks are replaced by lambdas that count or record, so the tests see both the new state and
 * how often and in what order a view called back.
 */
#include "framework/core/ViewBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Vantaform::Frame;
using Vantaform::Hit;
using Vantaform::ViewBase;

namespace
{

// Runs fn, which must throw a C string, and returns that string.
template <typename F>
std::string thrownCString(F&& fn)
{
    // The result is copied into a std::string, so it is compared by content and not by pointer.
    // The two bracketed texts stand for a wrong exception type and for none, so either one fails
    // the comparison with a readable message.
    try
    {
        fn();
    }
    catch (const char* text)
    {
        return text;
    }
    catch (...)
    {
        return "<other exception>";
    }
    return "<nothing thrown>";
}

Hit makeHit(std::uint64_t id, float x, float y = 0.5f)
{
    Hit h;
    h.id = id;
    h.x = x;
    h.y = y;
    h.startX = x;
    h.startY = y;
    return h;
}

} // namespace

TEST(ViewBase, NewViewDefaults)
{
    ViewBase v;
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(v.isEnabled());
    EXPECT_FALSE(v.isIgnoringHit());
    EXPECT_FALSE(v.getHover());
    EXPECT_TRUE(v.isRoot());
    EXPECT_EQ(v.getParentViewBase(), nullptr);
    EXPECT_TRUE(v.getSubViewBases().empty());
    const Frame f = v.getFrame();
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_EQ(f.width, 0.0f);
    EXPECT_EQ(f.height, 0.0f);
    EXPECT_FALSE(v.isHit());
    EXPECT_EQ(thrownCString([&] { v.getFirstHit(); }), "Vantaform Error: getFirstHit() bad call");

    // Every default callback is callable.
    Hit h;
    EXPECT_EQ(h.id, static_cast<std::uint64_t>(-1));
    // Calling an empty std::function throws std::bad_function_call, so this also shows that a new
    // view's callbacks can be called without a check for an empty one.
    EXPECT_NO_THROW({
        v.onViewChanged();
        v.onHitDown(h);
        v.onHitChange(h);
        v.onHitUp(h);
        v.onHitEnter(h);
        v.onHitLeave(h);
        v.onHitDouble(h);
        v.onContextInit();
        v.onDataChanged();
        v.onResized();
        v.onSubViewBaseAdded(v);
        v.onSubViewBaseRemoved(v);
        v.onViewImplementationResized();
    });
}

TEST(ViewBase, EverySetterCallsOnResizedOnceEvenWithoutChange)
{
    struct Case
    {
        const char* name;
        std::function<void(ViewBase&)> apply;
        std::function<bool(ViewBase&)> check;
    };
    // setVisible(true), setEnabled(true) and setIgnoringHit(false) repeat the defaults of a new
    // view; they are the cases that prove the callback comes without a change.
    const std::vector<Case> cases = {
        { "setVisible(true)", [](ViewBase& v) { v.setVisible(true); }, [](ViewBase& v) { return v.isVisible(); } },
        { "setVisible(false)", [](ViewBase& v) { v.setVisible(false); }, [](ViewBase& v) { return !v.isVisible(); } },
        { "setEnabled(true)", [](ViewBase& v) { v.setEnabled(true); }, [](ViewBase& v) { return v.isEnabled(); } },
        { "setEnabled(false)", [](ViewBase& v) { v.setEnabled(false); }, [](ViewBase& v) { return !v.isEnabled(); } },
        { "setIgnoringHit(false)", [](ViewBase& v) { v.setIgnoringHit(false); },
          [](ViewBase& v) { return !v.isIgnoringHit(); } },
        { "setIgnoringHit(true)", [](ViewBase& v) { v.setIgnoringHit(true); },
          [](ViewBase& v) { return v.isIgnoringHit(); } },
        { "setFrame",
          [](ViewBase& v) {
              v.setFrame({ 1.5f, -2.0f, 30.0f, 40.25f });
          },
          [](ViewBase& v) {
              // The four numbers are exact in binary floating point, so comparing them with == is
              // reliable.
              const Frame f = v.getFrame();
              return f.x == 1.5f && f.y == -2.0f && f.width == 30.0f && f.height == 40.25f;
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ViewBase v;
        int resized = 0;
        bool stateSeenInCallback = false;
        v.onResized = [&] {
            ++resized;
            stateSeenInCallback = c.check(v); // the new state is stored before the callback
        };
        c.apply(v);
        EXPECT_EQ(resized, 1);
        EXPECT_TRUE(stateSeenInCallback);
        EXPECT_TRUE(c.check(v));
    }
}

// Hover is the exception among the setters: it stores its flag without calling onResized.
TEST(ViewBase, HoverCallsNothing)
{
    ViewBase v;
    int calls = 0;
    v.onResized = [&] { ++calls; };
    v.onDataChanged = [&] { ++calls; };
    v.setHover(true);
    EXPECT_TRUE(v.getHover());
    EXPECT_EQ(calls, 0);
}

// The parent's two callbacks record addresses, so the tests compare which view objects were
// reported and in what order. Each test gets a new fixture and starts with empty lists.
class SubViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.onSubViewBaseAdded = [this](ViewBase& v) { added.push_back(&v); };
        parent.onSubViewBaseRemoved = [this](ViewBase& v) { removed.push_back(&v); };
    }

    ViewBase parent, a, b, c;
    std::vector<ViewBase*> added, removed;
};

// Adding changes only the parent's list: the added view still reports itself as a root without a
// parent.
TEST_F(SubViews, AddKeepsOrderAndDoesNotSetParent)
{
    parent.addSubViewBase(a);
    parent.addSubViewBase(b);
    EXPECT_EQ(parent.getSubViewBases(), (std::vector<ViewBase*> { &a, &b }));
    EXPECT_EQ(added, (std::vector<ViewBase*> { &a, &b }));
    EXPECT_TRUE(a.isRoot());
    EXPECT_EQ(a.getParentViewBase(), nullptr);
}

// One removal takes out every entry for the view but calls back just once: a, b, a becomes b, with
// a single a in removed.
TEST_F(SubViews, SameViewTwiceIsListedTwiceAndRemovedTogether)
{
    parent.addSubViewBase(a);
    parent.addSubViewBase(b);
    parent.addSubViewBase(a);
    EXPECT_EQ(parent.getSubViewBases(), (std::vector<ViewBase*> { &a, &b, &a }));
    EXPECT_EQ(added, (std::vector<ViewBase*> { &a, &b, &a }));

    parent.removeSubViewBase(a);
    EXPECT_EQ(parent.getSubViewBases(), (std::vector<ViewBase*> { &b }));
    EXPECT_EQ(removed, (std::vector<ViewBase*> { &a }));
}

// The removal callback therefore does not prove that the view was in the list.
TEST_F(SubViews, RemovingAStrangerCallsBackAndChangesNothing)
{
    parent.addSubViewBase(a);
    parent.removeSubViewBase(c);
    EXPECT_EQ(removed, (std::vector<ViewBase*> { &c }));
    EXPECT_EQ(parent.getSubViewBases(), (std::vector<ViewBase*> { &a }));
}

// Here the callback comes once per entry, so a is reported twice, unlike removeSubViewBase, which
// reports it once for both entries.
TEST_F(SubViews, RemoveAllCallsBackInListOrder)
{
    parent.addSubViewBase(a);
    parent.addSubViewBase(b);
    parent.addSubViewBase(a);
    parent.removeAllSubviewBases();
    EXPECT_EQ(removed, (std::vector<ViewBase*> { &a, &b, &a }));
    EXPECT_TRUE(parent.getSubViewBases().empty());
}

TEST(ViewBaseHits, FirstHitIsTheMostRecentlyAddedStillHeld)
{
    ViewBase v;
    v.addHit(makeHit(1, 0.1f));
    v.addHit(makeHit(2, 0.2f));
    v.addHit(makeHit(3, 0.3f));
    EXPECT_EQ(v.getFirstHit().id, 3u);

    v.removeHit(3);
    EXPECT_EQ(v.getFirstHit().id, 2u);

    // Re-adding an id replaces the held hit and makes it the newest.
    v.addHit(makeHit(1, 0.9f));
    // The held order was 1, 2 after hit 3 left; adding 1 again makes it 2, 1, so the next removal
    // of 1 uncovers 2.
    EXPECT_EQ(v.getFirstHit().id, 1u);
    EXPECT_EQ(v.getFirstHit().x, 0.9f);

    v.removeHit(1);
    EXPECT_EQ(v.getFirstHit().id, 2u);
    v.removeHit(42); // not held: nothing happens
    EXPECT_TRUE(v.hasHit(2));

    v.removeHit(2);
    EXPECT_FALSE(v.isHit());
    EXPECT_EQ(thrownCString([&] { v.getFirstHit(); }), "Vantaform Error: getFirstHit() bad call");
}

TEST(ViewBaseHits, SameIdKeepsOneHitTheLaterOne)
{
    ViewBase v;
    v.addHit(makeHit(7, 0.25f));
    v.addHit(makeHit(7, 0.75f));
    EXPECT_TRUE(v.hasHit(7));
    EXPECT_EQ(v.getMutableHit(7).x, 0.75f);
    v.removeHit(7);
    EXPECT_FALSE(v.hasHit(7));
    EXPECT_FALSE(v.isHit());
}

TEST(ViewBaseHits, MutableHitChangesInPlaceAndKeepsUnclampedPositions)
{
    ViewBase v;
    v.addHit(makeHit(1, -0.25f, 1.5f)); // left of and below the view
    EXPECT_EQ(v.getFirstHit().x, -0.25f);
    EXPECT_EQ(v.getFirstHit().y, 1.5f);

    // The reference points at the held hit itself, so the write shows in getFirstHit. Only x
    // moves; startX keeps the position where the hit began.
    Hit& h = v.getMutableHit(1);
    h.x = 2.0f;
    EXPECT_EQ(v.getFirstHit().x, 2.0f);
    EXPECT_EQ(v.getFirstHit().startX, -0.25f);

    EXPECT_EQ(thrownCString([&] { v.getMutableHit(2); }), "Vantaform Error: getMutableHit() bad call");
}

namespace
{
// Counts living objects so the slot's tests can see construction and destruction. The declared
// copy constructor and destructor suppress an implicit move, so temporaries are copied and counted
// too. Assignment leaves the count alone.
struct Tracked
{
    static inline int alive = 0;
    Tracked() { ++alive; }
    Tracked(const Tracked& o) : value(o.value) { ++alive; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --alive; }
    int value = 0;
};

struct Twin // same layout as Tracked minus the counting: must still be a different type
{
    int value = 0;
};
struct EmptyA
{
};
struct EmptyB
{
};
} // namespace

// A new slot reports void* as its type, yet asking for a void* throws as well, so holds being true
// is not enough for this type.
TEST(ImplementationSlot, NewSlotHoldsNothingUsable)
{
    ViewBase v;
    EXPECT_TRUE(v.implementation.holds<void*>());
    EXPECT_EQ(thrownCString([&] { v.implementation.get<Tracked>(); }), "bad type requested");
    EXPECT_EQ(thrownCString([&] { v.implementation.get<void*>(); }), "bad type requested");
}

TEST(ImplementationSlot, TypeIdsAreDistinctPerType)
{
    using Vantaform::CType;
    const std::vector<CType::TypeID> ids = { CType::typeIDOf<void*>(),  CType::typeIDOf<Tracked>(),
                                             CType::typeIDOf<Twin>(),   CType::typeIDOf<EmptyA>(),
                                             CType::typeIDOf<EmptyB>(), CType::typeIDOf<int>() };
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " vs " << j;
    // The id is the address of a variable that exists once per type, which keeps even two
    // identical empty structs apart.
    EXPECT_EQ(CType::typeIDOf<EmptyA>(), &CType::typeIDValue<EmptyA>);
}

TEST(ImplementationSlot, InstallAccessReplaceAndDestroy)
{
    ASSERT_EQ(Tracked::alive, 0);
    {
        ViewBase v;
        v.implementation.install<Tracked>();
        EXPECT_EQ(Tracked::alive, 1);
        EXPECT_TRUE(v.implementation.holds<Tracked>());
        EXPECT_EQ(v.implementation.get<Tracked>().value, 0); // value-initialised

        Tracked local;
        local.value = 42;
        v.implementation.assign(local);
        EXPECT_EQ(v.implementation.get<Tracked>().value, 42);
        v.implementation.access<Tracked>([](Tracked& t) { t.value += 1; });
        EXPECT_EQ(v.implementation.get<Tracked>().value, 43);

        // A type of the same shape is still another type.
        EXPECT_EQ(thrownCString([&] { v.implementation.get<Twin>(); }), "bad type requested");
        // assign writes only into an object of the type already held; changing the type takes
        // install.
        EXPECT_EQ(thrownCString([&] { v.implementation.assign(Twin {}); }), "bad type requested");

        // Installing again replaces the object with a fresh one and destroys the old one.
        const int aliveBefore = Tracked::alive;
        // The count is 2 before, the slot's object and local. Installing adds one and destroys
        // one, so it is 2 again, and the value 0 instead of 43 shows that the object is new.
        v.implementation.install<Tracked>();
        EXPECT_EQ(Tracked::alive, aliveBefore);
        EXPECT_EQ(v.implementation.get<Tracked>().value, 0);

        v.implementation.install<Twin>();
        EXPECT_EQ(Tracked::alive, 1); // only `local`
        v.implementation.install<Tracked>();
        EXPECT_EQ(Tracked::alive, 2);
    }
    EXPECT_EQ(Tracked::alive, 0); // the view's destruction destroyed the slot's object
}

TEST(ViewBase, DataChangedCanBeReplacedWhileCalledFromAnotherThread)
{
    ViewBase v;
    std::atomic<int> first { 0 }, second { 0 };
    v.setOnDataChanged([&] { first.fetch_add(1); });
    std::atomic<bool> go { true };
    std::thread caller([&] {
        while (go.load())
            v.dataChanged();
    });
    // Waiting for a first call makes sure the other thread is already calling dataChanged when the
    // callback is swapped.
    while (first.load() == 0)
        std::this_thread::yield();
    v.setOnDataChanged([&] { second.fetch_add(1); });
    while (second.load() == 0)
        std::this_thread::yield();
    go.store(false);
    caller.join();
    // The count is read only after the join, when no call to the first callback can still be
    // running. The next dataChanged must therefore leave it unchanged.
    const int firstAfterSwap = first.load();
    v.dataChanged();
    EXPECT_EQ(first.load(), firstAfterSwap);
    EXPECT_GT(second.load(), 0);
}
