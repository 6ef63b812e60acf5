#pragma once

#include "scripting/dsp/DspBaseObject.h"

#include <cstring>

namespace mivo::ScriptingDsp
{
/** Base of the built-in modules whose parameters have names: the names are published as the
    module's constants, each valued with its parameter index (the contract's integer default).
    A boolean parameter is on above 0.5.
*/
class NamedModule : public DspBaseObject
{
public:
    /** names must outlive the module (string literals). */
    NamedModule(const char* const* parameterNames, int numNames) noexcept : names(parameterNames), numNames(numNames) {}

    int getNumConstants() const override { return numNames; }

    void getIdForConstant(int index, char* name, int& size) const override
    {
        if (index < 0 || index >= numNames)
            return;

        const auto length = std::strlen(names[index]);
        size = (int) (length < (size_t) maxConstantNameBytes ? length : (size_t) maxConstantNameBytes);
        std::memcpy(name, names[index], (size_t) size);
    }

    static bool isOn(float value) noexcept { return value > 0.5f; }

private:
    const char* const* names;
    int numNames;
};
} // namespace mivo::ScriptingDsp
