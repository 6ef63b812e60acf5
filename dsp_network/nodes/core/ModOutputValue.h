#pragma once

namespace scriptnode
{
/** A modulation value a node computed during processing and hands out at the next modulation read:
    the changed flag tells the reader whether there is something new. */
struct ModOutputValue
{
    /** Stores a value and marks it as new. */
    void setModValue(float v) noexcept
    {
        value = v;
        changed = 1;
    }

    /** Writes the value and clears the flag when one is pending; true when it wrote. */
    bool getChangedValue(double& v) noexcept
    {
        if (changed == 0)
            return false;

        changed = 0;
        v = (double) value;
        return true;
    }

    int changed = 0;
    float value = 0.0f;
};
} // namespace scriptnode
