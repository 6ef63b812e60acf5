#pragma once

#include <cstddef>

namespace mivo
{
/** The contract of a script DSP module: parameters by index, optional named constants, a prepare
    step and an in-place block process over channel pointers.

    Built-in modules and the modules of external libraries implement it alike, so the slot order
    and the argument types are an interface to code compiled elsewhere: never reorder them.
    Modules are created and destroyed only through their library.
*/
class DspBaseObject
{
public:
    /** Size of the caller's buffer for a constant's name. */
    static constexpr int maxConstantNameBytes = 64;

    /** Size of the caller's buffer for a text constant. */
    static constexpr int maxConstantTextBytes = 512;

    virtual ~DspBaseObject() = default;

    virtual void prepareToPlay(double sampleRate, int samplesPerBlock) = 0;

    /** Processes the channels in place. */
    virtual void processBlock(float** data, int numChannels, int numSamples) = 0;

    virtual int getNumParameters() const = 0;
    virtual float getParameter(int index) const = 0;
    virtual void setParameter(int index, float newValue) = 0;

    /** Text of a parameter, not terminated; its length goes to textLength. Null when there is none. */
    virtual const char* getStringParameter(int index, size_t& textLength) { return nullptr; }
    virtual void setStringParameter(int index, const char* text, size_t length) {}

    virtual int getNumConstants() const { return 0; }

    /** Writes the name of a constant into a buffer of maxConstantNameBytes and its length into size. */
    virtual void getIdForConstant(int index, char* name, int& size) const {}

    /** Buffer form: module-owned floats and their count. */
    virtual bool getConstant(int index, float** data, int& size) { return false; }

    /** Text form, into a buffer of maxConstantTextBytes. */
    virtual bool getConstant(int index, char* text, size_t& size) const { return false; }

    /** Integer form: by default every constant below the parameter count is its own index, so a
        script passes a module's constant as the index of its parameter. */
    virtual bool getConstant(int index, int& value) const
    {
        if (index < getNumParameters())
        {
            value = index;
            return true;
        }

        return false;
    }

    /** Float form. */
    virtual bool getConstant(int index, float& value) const { return false; }
};

/** The module names an external library lists: a null-terminated array of null-terminated texts
    that the library owns. */
using DspModuleNameList = const char* const*;

/** The entry points an external DSP library exports (with C linkage), looked up by name. */
namespace DspLibraryEntryPoints
{
/** "initialise": gets the argument text of the script's load call; answers an error code (0 success). */
using Initialise = int (*)(const char* arguments);

/** "createDspObject": a new module for the name, or null. */
using CreateDspObject = DspBaseObject* (*)(const char* moduleName);

/** "destroyDspObject": deletes a module that createDspObject made. */
using DestroyDspObject = void (*)(DspBaseObject* object);

/** "getModuleList": the names of the modules the library offers. */
using GetModuleList = DspModuleNameList (*)();
} // namespace DspLibraryEntryPoints
} // namespace mivo
