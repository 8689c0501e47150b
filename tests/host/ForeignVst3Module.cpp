// A VST3 module that is not Korvane: one stereo effect with its own class id,
// vendor and name, and just enough of a component for a host's scan (factory,
// class info, initialise, buses). The hosting tests put it on the scan path
// beside Korvane, as a musician's VST3 folder holds other plug-ins: Debian
// packages none in VST3 form.
//
// Written against the VST3 interfaces the framework ships, without the
// framework itself, so it builds in a second.

#include "ForeignVst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cstring>

namespace Steinberg::Vst
{
DEF_CLASS_IID (IComponent)
}

namespace
{
using namespace Steinberg;
using namespace korvane::test;

template <size_t size>
void copyText (char8 (&destination)[size], const char* text)
{
    std::strncpy (destination, text, size - 1);
    destination[size - 1] = 0;
}

bool sameId (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

class Component final : public Vst::IComponent
{
public:
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameId (wanted, FUnknown::iid) || sameId (wanted, IPluginBase::iid) || sameId (wanted, Vst::IComponent::iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId (TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kResultOk; }

    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection) override
    {
        return type == Vst::kAudio ? 1 : 0;
    }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus) override
    {
        if (type != Vst::kAudio || index != 0)
            return kInvalidArgument;

        bus = {};
        bus.mediaType = Vst::kAudio;
        bus.direction = direction;
        bus.channelCount = foreignVst3Channels;
        bus.busType = Vst::kMain;
        bus.flags = Vst::BusInfo::kDefaultActive;
        const char16 name[] = { 'S', 't', 'e', 'r', 'e', 'o', 0 };
        std::memcpy (bus.name, name, sizeof (name));
        return kResultOk;
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus (Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive (TBool) override { return kResultOk; }
    tresult PLUGIN_API setState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState (IBStream*) override { return kResultOk; }

private:
    std::atomic<uint32> references { 1 };
};

class Factory final : public IPluginFactory
{
public:
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameId (wanted, FUnknown::iid) || sameId (wanted, IPluginFactory::iid))
        {
            addRef();
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    // One factory for the life of the module, as hosts expect.
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        *info = {};
        copyText (info->vendor, foreignVst3Vendor);
        copyText (info->url, "https://example.org");
        copyText (info->email, "");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index != 0)
            return kInvalidArgument;

        *info = {};
        std::memcpy (info->cid, foreignVst3ClassId, sizeof (TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copyText (info->category, kVstAudioEffectClass);
        copyText (info->name, foreignVst3Name);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString classId, FIDString interfaceId, void** object) override
    {
        *object = nullptr;

        if (! sameId (classId, foreignVst3ClassId))
            return kNoInterface;

        auto* component = new Component();
        const auto result = component->queryInterface (interfaceId, object);
        component->release();
        return result;
    }

private:
    std::atomic<uint32> references { 1 };
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    static Factory factory;   // starts with the one reference the caller owns
    return &factory;
}
