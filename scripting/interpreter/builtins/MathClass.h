#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/interpreter/RootObject.h"
#include "scripting/interpreter/core/ApiClass.h"

namespace mivo
{
/** The built-in "Math" API class: 34 numeric functions and 8 constants. Every function but
    the random ones is constant-foldable.
*/
class MathClass : public ApiClass
{
public:
    MathClass();

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("Math"); }
};
} // namespace mivo
