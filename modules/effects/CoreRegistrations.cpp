// The slot, routing, send and dynamics effects in the catalogue's effect factory.
#include "modules/core/FactoryType.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/EmptyFX.h"
#include "modules/effects/RouteEffect.h"
#include "modules/effects/SendEffect.h"
#include "modules/effects/SlotFX.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;

struct CoreRegistrations
{
    CoreRegistrations()
    {
        C::registerType(C::Effects, RouteEffect::getTypeName(), "Routing Matrix", [](const C::CreateArgs& a) -> Processor* {
            return new RouteEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, SendEffect::getTypeName(), "Send Effect", [](const C::CreateArgs& a) -> Processor* {
            return new SendEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, SlotFX::getTypeName(), "Effect Slot", [](const C::CreateArgs& a) -> Processor* {
            return new SlotFX(a.mc, a.id);
        });

        C::registerType(C::Effects, EmptyFX::getTypeName(), "Empty", [](const C::CreateArgs& a) -> Processor* {
            return new EmptyFX(a.mc, a.id);
        });

        C::registerType(C::Effects, DynamicsEffect::getTypeName(), "Dynamics", [](const C::CreateArgs& a) -> Processor* {
            return new DynamicsEffect(a.mc, a.id);
        });
    }
};

const CoreRegistrations registrations;
} // namespace
} // namespace mivo
