// Usage: ovf_vst3_module_check <module file>
// Loads the module, calls its entry points as a host does and checks what its factory
// describes: the vendor, the two classes of the plug-in and that its component can be made.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{

// Loads a VST3 module with the plain Windows calls and walks through a host's steps: InitDll, the
// factory, the factory's classes, one component made from them, then ExitDll and unloading.
// Results go through expect, which counts misses here for the exit status and lets the checks go
// on. The order of calls is strict, since the factory and component live in the module's code:
// each reference is released before ExitDll, and the module is freed last.
int failures = 0;

void expect(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++failures;
}

// A successful queryInterface adds a reference, so the caller must release the pointer it gets;
// null means that the object lacks the interface. The iid has to belong to Interface, because the
// cast from void* checks nothing.
template <typename Interface>
Interface* query(Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* found = nullptr;
    if (object->queryInterface(iid, &found) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*>(found);
}

std::wstring widen(const char* text)
{
    // The length -1 makes the count include the terminating zero: "ab" gives 3. The string
    // therefore holds that zero too, which does no harm as its user reads it through c_str().
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    return wide;
}

void checkFactory(Steinberg::IPluginFactory& factory)
{
    using namespace Steinberg;

    PFactoryInfo info {};
    expect(factory.getFactoryInfo(&info) == kResultOk, "the factory describes itself");
    expect(std::string(info.vendor) == OVF_VENDOR, std::string("the vendor is \"") + info.vendor + "\"");
    expect((info.flags & PFactoryInfo::kUnicode) != 0, "the factory's strings are Unicode");

    const int32 count = factory.countClasses();
    expect(count == 2, "the factory has two classes (it has " + std::to_string(count) + ")");

    // This is a second reference on the factory, released after the loop; the caller's own
    // reference stays valid for createInstance below.
    auto* factory2 = query<IPluginFactory2>(&factory, IPluginFactory2_iid);
    expect(factory2 != nullptr, "the factory describes its classes in full (IPluginFactory2)");
    if (factory2 == nullptr)
        return;

    std::set<std::string> categories;
    TUID componentId {};
    bool haveComponent = false;
    for (int32 i = 0; i < count; ++i)
    {
        PClassInfo2 classInfo {};
        if (factory2->getClassInfo2(i, &classInfo) != kResultOk)
        {
            // The failed class is recorded as a miss and skipped, so its zeroed fields are not
            // compared.
            expect(false, "class " + std::to_string(i) + " is described");
            continue;
        }
        const std::string category = classInfo.category;
        categories.insert(category);
        expect(std::string(classInfo.name) == "orvalund-ff", category + ": the name is \"" + classInfo.name + "\"");
        expect(std::string(classInfo.subCategories) == "Fx",
               category + ": the sub-category is \"" + classInfo.subCategories + "\"");
        expect(std::string(classInfo.version) == "1.0.0", category + ": the version is \"" + classInfo.version + "\"");
        expect(classInfo.cardinality == PClassInfo::kManyInstances, category + ": many instances are allowed");
        if (category == kVstAudioEffectClass)
        {
            // A TUID is a plain byte array and cannot be assigned, so it is copied out before
            // classInfo goes out of scope.
            std::memcpy(componentId, classInfo.cid, sizeof(TUID));
            haveComponent = true;
        }
    }
    // A set drops duplicates, so two classes of the same category would leave one entry and fail
    // here, even though the count of 2 was right.
    expect(categories == std::set<std::string> { kVstAudioEffectClass, "Component Controller Class" },
           "one audio module class and one controller class");
    factory2->release();

    if (!haveComponent)
        return;
    // Making the component builds the whole plug-in: its processor, project and engine.
    void* made = nullptr;
    const auto result = factory.createInstance(componentId, Vst::IComponent_iid, &made);
    expect(result == kResultOk && made != nullptr, "the plug-in's component is made");
    if (made != nullptr)
    {
        // The cast is valid because createInstance was asked for the IComponent interface. The
        // reference it handed over is given back by the release below.
        auto* component = static_cast<Vst::IComponent*>(made);
        TUID controllerId {};
        expect(component->getControllerClassId(controllerId) == kResultOk, "the component names its controller class");
        component->release();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <module file>\n", argv[0]);
        return 2;
    }

    HMODULE module = LoadLibraryW(widen(argv[1]).c_str());
    expect(module != nullptr, std::string("the module ") + argv[1] + " loads");
    if (module == nullptr)
        return 1;

    using InitDll = bool (*)();
    using ExitDll = bool (*)();
    // GetProcAddress gives null for a name that is not exported, so all three pointers are checked
    // before any is called.
    auto init = reinterpret_cast<InitDll>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll")));
    auto exit = reinterpret_cast<ExitDll>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll")));
    auto getFactory = reinterpret_cast<GetFactoryProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    expect(init != nullptr && exit != nullptr && getFactory != nullptr,
           "the module exports InitDll, ExitDll and GetPluginFactory");

    if (init != nullptr && exit != nullptr && getFactory != nullptr)
    {
        // InitDll comes before the factory is asked for, and ExitDll only after the factory has
        // been released.
        expect(init(), "InitDll succeeds");
        if (Steinberg::IPluginFactory* factory = getFactory())
        {
            checkFactory(*factory);
            factory->release();
        }
        else
        {
            expect(false, "GetPluginFactory hands out a factory");
        }
        expect(exit(), "ExitDll succeeds");
    }

    // Unloading comes last, as no pointer into the module may be used after it.
    FreeLibrary(module);
    std::printf("%s\n", failures == 0 ? "the plug-in module checks out" : "the plug-in module has faults");
    return failures == 0 ? 0 : 1;
}
