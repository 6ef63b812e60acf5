// The slot, routing, send and dynamics effects in the catalogue's effect factory.
#include "modules/core/FactoryType.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/EmptyFX.h"
#include "modules/effects/RouteEffect.h"
#include "modules/effects/SendEffect.h"
#include "modules/effects/SlotFX.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;
using namespace effect_creators;

// The constructor does the registering, so a single static object of this type is enough to add
// these effects to the catalogue.
struct CoreRegistrations
{
    CoreRegistrations()
    {
        // Each entry ties the type name to a display name and a create function.
        C::registerType(C::Effects, RouteEffect::getTypeName(), "Routing Matrix", create<RouteEffect>);
        C::registerType(C::Effects, SendEffect::getTypeName(), "Send Effect", create<SendEffect>);
        C::registerType(C::Effects, SlotFX::getTypeName(), "Effect Slot", create<SlotFX>);
        C::registerType(C::Effects, EmptyFX::getTypeName(), "Empty", create<EmptyFX>);
        C::registerType(C::Effects, DynamicsEffect::getTypeName(), "Dynamics", create<DynamicsEffect>);
        C::registerType(C::Effects, AnalyserEffect::getTypeName(), "Analyser", create<AnalyserEffect>);
    }
};

// Constructed during static initialisation, before main(), so registerType() must not rely on
// statics of other source files being ready. Nothing refers to this object by name, so a linker
// may drop it from a static library.
const CoreRegistrations coreRegistrations;
} // namespace
} // namespace mivo
