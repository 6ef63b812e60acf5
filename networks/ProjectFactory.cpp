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

template <typename Mono, typename Poly = void>
dll::StaticLibraryHostFactory::Entry makeEntry(const juce::String& id)
{
    dll::StaticLibraryHostFactory::Entry e;
    e.id = juce::Identifier(id).toString();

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
    registerEntry(makeEntry<Chorus_impl::instance>("Chorus"));
    registerEntry(makeEntry<Delay_impl::instance<1>, Delay_impl::instance<1>>("Delay"));
    registerEntry(makeEntry<Filter_impl::instance<1>, Filter_impl::instance<1>>("Filter"));
    registerEntry(makeEntry<Gate_impl::instance<1>, Gate_impl::instance<1>>("Gate"));
    registerEntry(makeEntry<Reverb_impl::instance>("Reverb"));
    registerEntry(makeEntry<Saturation_impl::instance<1>, Saturation_impl::instance<1>>("Saturation"));
    registerEntry(makeEntry<Tone_impl::instance<1>, Tone_impl::instance<1>>("Tone"));
    registerEntry(makeEntry<Width_impl::instance>("Width"));
    registerEntry(makeEntry<Wobble_impl::instance<1>, Wobble_impl::instance<1>>("Wobble"));
}

void registerStaticFactory()
{
    mivo::FrontendHostFactory::setStaticFactoryCreator(
        []() -> std::unique_ptr<dll::StaticLibraryHostFactory> { return std::make_unique<Factory>(); });
}
} // namespace project
