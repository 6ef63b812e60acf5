// The shaping, degrading and note-handling modules the catalogue can create.
#include "modules/core/FactoryType.h"
#include "modules/effects/ChokeGroupProcessor.h"
#include "modules/effects/EffectCreators.h"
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
using namespace effect_creators;

// The constructor does the work: building one object enters six types in the catalogue, four under
// Effects and two under MidiProcessors.
struct ShapeRegistrations
{
    ShapeRegistrations()
    {
        C::registerType(C::Effects, "Degrade", "Degrade", create<MdaDegradeEffect>);
        C::registerType(C::Effects, SaturatorEffect::getTypeName(), "Saturator", create<SaturatorEffect>);
        C::registerType(C::Effects, ShapeFX::getTypeName(), "Shape FX", create<ShapeFX>);
        // The one type here made through createPerVoice(); the other five go through create().
        C::registerType(C::Effects, PolyshapeFX::getTypeName(), "Polyshape FX", createPerVoice<PolyshapeFX>);
        C::registerType(C::MidiProcessors, Transposer::getTypeName(), "Transposer", create<Transposer>);
        C::registerType(C::MidiProcessors, ChokeGroupProcessor::getTypeName(), "Choke Group Processor", create<ChokeGroupProcessor>);
    }
};

// Constructing this object during static initialisation is what registers the types. The language
// fixes no order against statics of other source files, so the catalogue has to accept calls at
// that time.
const ShapeRegistrations shapeRegistrations;
} // namespace
} // namespace mivo
