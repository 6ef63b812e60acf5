#pragma once

#include "ui/script_debug/SimpleVarBody.h"

namespace mivo
{
/** A debug body listing the elements of an array of plain values as "data[i] = value", refreshed
    on every pooled UI tick. */
class PrimitiveArrayDisplay : public SimpleVarBody
{
public:
    PrimitiveArrayDisplay(PooledUIUpdater* updater, const juce::var& value);

    /** A display for an array none of whose elements is an object or an array; null otherwise. */
    static PrimitiveArrayDisplay* createIfPrimitiveArray(PooledUIUpdater* updater, const juce::var& value);

    int getPreferredWidth() const override { return array.getPreferredWidth(); }
    int getPreferredHeight() const override { return array.getPreferredHeight(); }

    const VarBodyState& getState() const override { return array; }
    PrimitiveArrayState& getArrayState() noexcept { return array; }

    void paint(juce::Graphics& g) override;

private:
    PrimitiveArrayState array;
};
} // namespace mivo
