// An external DSP library for the tests of the script DSP libraries, built as a shared object.
// Built with MIVO_NO_INITIALISE it lacks the "initialise" entry point.

#include "scripting/dsp/DspBaseObject.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using mivo::DspBaseObject;

namespace
{
/** "gain": multiplies every channel by its one parameter, "Gain" (default 1). */
struct GainModule : DspBaseObject
{
    void prepareToPlay(double, int) override {}

    void processBlock(float** data, int numChannels, int numSamples) override
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] *= gain;
    }

    int getNumParameters() const override { return 1; }
    float getParameter(int index) const override { return index == 0 ? gain : 999.0f; }
    void setParameter(int index, float newValue) override
    {
        if (index == 0)
            gain = newValue;
        else
            ++outOfRangeCalls;
    }

    // The text "calls:N" counts the parameter calls with an index the module does not have.
    const char* getStringParameter(int, size_t& length) override
    {
        text = "calls:" + std::to_string(outOfRangeCalls);
        length = text.size();
        return text.data();
    }

    int getNumConstants() const override { return 1; }
    void getIdForConstant(int index, char* name, int& size) const override
    {
        if (index == 0)
        {
            std::memcpy(name, "Gain", 4);
            size = 4;
        }
    }

    float gain = 1.0f;
    int outOfRangeCalls = 0;
    std::string text;
};

/** "constants": one constant of every form, two of them overstating their lengths, and a table
    that moves to new memory of the block size at every preparation. */
struct ConstantsModule : DspBaseObject
{
    void prepareToPlay(double, int samplesPerBlock) override { table.assign((size_t) samplesPerBlock, 0.5f); }
    void processBlock(float**, int, int) override {}
    int getNumParameters() const override { return 1; }
    float getParameter(int) const override { return 0.0f; }
    void setParameter(int, float) override {}
    int getNumConstants() const override { return 5; }

    void getIdForConstant(int index, char* name, int& size) const override
    {
        static const char* const names[] = { "Index", nullptr, "Text", "Table", "Ratio" };

        if (index == 1)
        {
            // Fills the whole buffer and claims far more.
            std::memset(name, 'N', (size_t) maxConstantNameBytes);
            size = 1000;
            return;
        }

        size = (int) std::strlen(names[index]);
        std::memcpy(name, names[index], (size_t) size);
    }

    bool getConstant(int index, float** data, int& size) override
    {
        if (index != 3)
            return false;

        *data = table.data();
        size = (int) table.size();
        return true;
    }

    bool getConstant(int index, char* text, size_t& size) const override
    {
        if (index != 2)
            return false;

        std::memset(text, 'T', (size_t) maxConstantTextBytes);
        size = 5000;
        return true;
    }

    bool getConstant(int index, int& value) const override
    {
        if (index > 1)
            return false;

        value = index == 0 ? 0 : 7;
        return true;
    }

    bool getConstant(int index, float& value) const override
    {
        if (index != 4)
            return false;

        value = 0.25f;
        return true;
    }

    std::vector<float> table = std::vector<float>(8, 0.125f);
};

const char* const moduleNames[] = { "gain", "constants", nullptr };
} // namespace

extern "C"
{
#if !MIVO_NO_INITIALISE
/** "" succeeds; "code:N" answers N. */
__attribute__((visibility("default"))) int initialise(const char* arguments)
{
    if (std::strncmp(arguments, "code:", 5) == 0)
        return std::atoi(arguments + 5);

    return 0;
}
#endif

__attribute__((visibility("default"))) DspBaseObject* createDspObject(const char* name)
{
    if (std::strcmp(name, "gain") == 0)
        return new GainModule();

    if (std::strcmp(name, "constants") == 0)
        return new ConstantsModule();

    return nullptr;
}

__attribute__((visibility("default"))) void destroyDspObject(DspBaseObject* object)
{
    delete object;
}

__attribute__((visibility("default"))) mivo::DspModuleNameList getModuleList()
{
    return moduleNames;
}
}
