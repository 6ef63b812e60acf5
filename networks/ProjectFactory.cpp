#include "networks/ProjectFactory.h"

#include "dsp_network/holder/FrontendHostFactory.h"
#include "networks/ChorusReverbWidth.h"
#include "networks/DelayNetwork.h"
#include "networks/FilterGate.h"
#include "networks/SaturationTone.h"
#include "networks/WobbleNetwork.h"

namespace project
{
using namespace scriptnode;

namespace
{
/** Turns the node into the one-voice network N. */
template <typename N>
void createMono(OpaqueNode& n)
{
    n.create<wrap::node<N>>();
}

/** The illegal-poly variant: same parameters, prepare fails with error 15. */
template <typename N>
void createPoly(OpaqueNode& n)
{
    n.create<wrap::illegal_poly<wrap::node<N>>>();
}

/** The networks' ids as pooled strings, in the order of getNetworkIds: every effect slot makes a
    factory, and each looked its ids up in the string pool again. */
const juce::String& pooledId(int index)
{
    static const auto ids = [] {
        std::vector<juce::String> list;

        for (const auto& name : Factory::getNetworkIds())
            list.push_back(juce::Identifier(name).toString());

        return list;
    }();

    return ids[(size_t) index];
}

template <typename Mono, typename Poly = void>
dll::StaticLibraryHostFactory::Entry makeEntry(const juce::String& pooled)
{
    dll::StaticLibraryHostFactory::Entry e;
    e.id = pooled;

    if constexpr (! std::is_void_v<Mono>)
        e.createMono = createMono<Mono>;

    if constexpr (! std::is_void_v<Poly>)
        e.createPoly = createPoly<Poly>;

    return e;
}
} // namespace

juce::StringArray Factory::getNetworkIds()
{
    return { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };
}

Factory::Factory()
{
    registerEntry(makeEntry<Chorus_impl::instance>(pooledId(0)));
    registerEntry(makeEntry<Delay_impl::instance<1>, Delay_impl::instance<1>>(pooledId(1)));
    registerEntry(makeEntry<Filter_impl::instance<1>, Filter_impl::instance<1>>(pooledId(2)));
    registerEntry(makeEntry<Gate_impl::instance<1>, Gate_impl::instance<1>>(pooledId(3)));
    registerEntry(makeEntry<Reverb_impl::instance>(pooledId(4)));
    registerEntry(makeEntry<Saturation_impl::instance<1>, Saturation_impl::instance<1>>(pooledId(5)));
    registerEntry(makeEntry<Tone_impl::instance<1>, Tone_impl::instance<1>>(pooledId(6)));
    registerEntry(makeEntry<Width_impl::instance>(pooledId(7)));
    registerEntry(makeEntry<Wobble_impl::instance<1>, Wobble_impl::instance<1>>(pooledId(8)));
}

void registerStaticFactory()
{
    mivo::FrontendHostFactory::setStaticFactoryCreator(
        []() -> std::unique_ptr<dll::StaticLibraryHostFactory> { return std::make_unique<Factory>(); });
}
} // namespace project
