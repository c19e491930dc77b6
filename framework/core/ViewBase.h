#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vantaform
{

struct Frame
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct Margins
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// One touch or mouse contact held by a view. Positions are fractions of the view's size and
// are not clamped: a drag that leaves the view goes below 0 or above 1.
struct Hit
{
    float x = 0.0f;
    float y = 0.0f;
    std::uint64_t id = static_cast<std::uint64_t>(-1);
    float startX = 0.0f;
    float startY = 0.0f;
};

// How the implementation slot creates, destroys and copies the object of one type.
struct CTypeInterpreterInfo
{
    void (*create)(void*& object) = nullptr;
    void (*destroy)(void*& object) = nullptr;
    void (*copy)(void* destination, const void* source) = nullptr;
};

template <typename T>
constexpr CTypeInterpreterInfo MakeCTypeInterpreterInfo()
{
    CTypeInterpreterInfo info;
    info.create = [](void*& object) { object = new T(); };
    info.destroy = [](void*& object) {
        delete static_cast<T*>(object);
        object = nullptr;
    };
    info.copy = [](void* destination, const void* source) {
        *static_cast<T*>(destination) = *static_cast<const T*>(source);
    };
    return info;
}

template <typename T>
struct CMetaType
{
    // Constant-initialised, so slots of views built during static initialisation can use it.
    static constexpr CTypeInterpreterInfo fn = MakeCTypeInterpreterInfo<T>();
};

// The implementation slot: one platform object of a run-time type, guarded by its own mutex.
class CType
{
public:
    using TypeID = const void*;

    // One writable byte per stored type; its address is the type's id. Writable data is never
    // merged by identical-code folding, unlike empty functions or equal constants.
    template <typename T>
    static inline char typeIDValue = 0;

    template <typename T>
    static TypeID typeIDOf()
    {
        return &typeIDValue<T>;
    }

    // A new slot holds an untyped pointer that points nowhere.
    CType() : typeID(typeIDOf<void*>()), info(CMetaType<void*>::fn) {}

    ~CType()
    {
        std::lock_guard<std::mutex> lock(mutex);
        info.destroy(object);
    }

    CType(const CType&) = delete;
    CType& operator=(const CType&) = delete;

    // Replaces the content with a new value-initialised T; the old object goes with its own destroy.
    template <typename T>
    void install()
    {
        void* created = nullptr;
        CMetaType<T>::fn.create(created);
        std::lock_guard<std::mutex> lock(mutex);
        info.destroy(object);
        typeID = typeIDOf<T>();
        info = CMetaType<T>::fn;
        object = created;
    }

    template <typename T>
    bool holds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return typeID == typeIDOf<T>();
    }

    TypeID getTypeID()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return typeID;
    }

    // Copy-assigns source into the stored T. Throws the C string "bad type requested" on a mismatch.
    template <typename T>
    void assign(const T& source)
    {
        std::lock_guard<std::mutex> lock(mutex);
        _check<T>();
        info.copy(object, &source);
    }

    // A copy of the stored T, taken under the mutex.
    template <typename T>
    T get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        _check<T>();
        return *static_cast<T*>(object);
    }

    // Runs fn(T&) on the stored object under the mutex.
    template <typename T, typename F>
    decltype(auto) access(F&& fn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        _check<T>();
        return fn(*static_cast<T*>(object));
    }

private:
    template <typename T>
    void _check() const
    {
        if (typeID != typeIDOf<T>() || object == nullptr)
            throw "bad type requested";
    }

    TypeID typeID;
    CTypeInterpreterInfo info;
    void* object = nullptr;
    std::mutex mutex;
};

// Base of every view. Owns neither its sub-views nor its parent; the platform bridge mirrors
// it and talks to it through the callbacks.
class ViewBase
{
public:
    ViewBase() = default;
    virtual ~ViewBase() = default;

    ViewBase(const ViewBase&) = delete;
    ViewBase& operator=(const ViewBase&) = delete;

    virtual void addSubViewBase(ViewBase& view);
    virtual void removeSubViewBase(ViewBase& view);
    virtual void removeAllSubviewBases();
    virtual void setFrame(const Frame& frame);
    virtual void setVisible(const bool& b);
    virtual void setEnabled(const bool& b);
    virtual void setIgnoringHit(const bool& b);

    Frame getFrame();
    bool isVisible() const { return visible.load(); }
    bool isEnabled() const { return enabled.load(); }
    bool isIgnoringHit() const { return ignoringHit.load(); }

    void setHover(bool b) { hover = b; }
    bool getHover() const { return hover; }

    std::vector<ViewBase*> getSubViewBases();
    ViewBase* getParentViewBase() const { return parent; }
    bool isRoot() const { return parent == nullptr; }

    // Hits belong to the message thread; no lock.
    void addHit(const Hit& hit);
    void removeHit(std::uint64_t id);
    bool hasHit(std::uint64_t id) const;
    bool isHit() const { return !hits.empty(); }
    Hit& getMutableHit(std::uint64_t id);
    // The most recently added hit that is still held.
    Hit getFirstHit() const;

    // Calls onDataChanged under dataChangedMutex; safe from any thread.
    void dataChanged();
    // Replaces onDataChanged under dataChangedMutex so that no call sees it half-replaced.
    void setOnDataChanged(std::function<void()> fn);

    // Calls onResized under callbackMutex; safe from any thread. The view's own setters use it.
    void resizedChanged();
    // Replace the bridge's other callbacks under callbackMutex.
    void setOnResized(std::function<void()> fn);
    void setOnSubViewBaseAdded(std::function<void(ViewBase&)> fn);
    void setOnSubViewBaseRemoved(std::function<void(ViewBase&)> fn);

protected:
    std::mutex frameMutex;
    Frame frame;

    std::atomic<bool> visible { true };
    std::atomic<bool> enabled { true };
    std::atomic<bool> ignoringHit { false };

    bool hover = false;

    std::unordered_map<std::uint64_t, Hit> hits;
    std::vector<std::uint64_t> hitOrder; // ids of held hits, oldest first

    std::mutex subViewMutex;
    std::vector<ViewBase*> subViews;

    ViewBase* parent = nullptr;

public:
    std::function<void()> onViewChanged = [] {};
    std::function<void(const Hit&)> onHitDown = [](const Hit&) {};
    std::function<void(const Hit&)> onHitChange = [](const Hit&) {};
    std::function<void(const Hit&)> onHitUp = [](const Hit&) {};
    std::function<void(const Hit&)> onHitEnter = [](const Hit&) {};
    std::function<void(const Hit&)> onHitLeave = [](const Hit&) {};
    std::function<void(const Hit&)> onHitDouble = [](const Hit&) {};
    std::function<void()> onContextInit = [] {};
    std::mutex dataChangedMutex;
    std::function<void()> onDataChanged = [] {};
    // Guards onResized, onSubViewBaseAdded and onSubViewBaseRemoved, which the bridge installs
    // on the message thread while layout may run on another thread. Recursive: applying a frame
    // on the message thread sets the frame again from inside onResized.
    std::recursive_mutex callbackMutex;
    std::function<void()> onResized = [] {};
    std::function<void(ViewBase&)> onSubViewBaseAdded = [](ViewBase&) {};
    std::function<void(ViewBase&)> onSubViewBaseRemoved = [](ViewBase&) {};
    std::function<void()> onViewImplementationResized = [] {};

    // Last member: destroyed first, before the callbacks it may refer to.
    CType implementation;
};

} // namespace Vantaform
