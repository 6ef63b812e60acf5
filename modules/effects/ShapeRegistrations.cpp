// The shaping, degrading and note-handling modules the catalogue can create.
#include "modules/core/FactoryType.h"
#include "modules/effects/ChokeGroupProcessor.h"
#include "modules/effects/MdaDegradeEffect.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/effects/ShapeFX.h"
#include "modules/effects/Transposer.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;

struct ShapeRegistrations
{
    ShapeRegistrations()
    {
        C::registerType(C::Effects, "Degrade", "Degrade", [](const C::CreateArgs& a) -> Processor* {
            return new MdaDegradeEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, SaturatorEffect::getTypeName(), "Saturator", [](const C::CreateArgs& a) -> Processor* {
            return new SaturatorEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, ShapeFX::getTypeName(), "Shape FX", [](const C::CreateArgs& a) -> Processor* {
            return new ShapeFX(a.mc, a.id);
        });

        C::registerType(C::Effects, PolyshapeFX::getTypeName(), "Polyshape FX", [](const C::CreateArgs& a) -> Processor* {
            return new PolyshapeFX(a.mc, a.id, a.numVoices);
        });

        C::registerType(C::MidiProcessors, Transposer::getTypeName(), "Transposer", [](const C::CreateArgs& a) -> Processor* {
            return new Transposer(a.mc, a.id);
        });

        C::registerType(C::MidiProcessors, ChokeGroupProcessor::getTypeName(), "Choke Group Processor",
                        [](const C::CreateArgs& a) -> Processor* { return new ChokeGroupProcessor(a.mc, a.id); });
    }
};

const ShapeRegistrations registrations;
} // namespace
} // namespace mivo
