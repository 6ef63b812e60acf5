// The hosts of compiled networks in the catalogue's effect factory.
#include "modules/core/FactoryType.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/HardcodedPolyphonicFX.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;
using namespace effect_creators;

struct NetworkRegistrations
{
    NetworkRegistrations()
    {
        C::registerType(C::Effects, HardcodedMasterFX::getTypeName(), "HardcodedMasterFX", create<HardcodedMasterFX>);
        C::registerType(C::Effects, HardcodedPolyphonicFX::getTypeName(), "Hardcoded Polyphonic FX",
                        createPerVoice<HardcodedPolyphonicFX>);
    }
};

// Constructing this object registers both effects during static initialisation, before main() in a
// typical build. It exists for that side effect alone, and nothing reads it afterwards. The
// anonymous namespace keeps its name private to this translation unit.
const NetworkRegistrations networkRegistrations;
} // namespace
} // namespace mivo
