#pragma once

#include "dsp_network/data/ExternalData.h"
#include "toolkit/complex_data/FilterDataObject.h"

namespace scriptnode::data
{
/** The display side of a filter-like node: the bound filter data object, the change events the
    node posts to it and the coefficients the graph draws, published into the node's own entry
    of the object.

    The audio side only posts a coalesced content-change event; the coefficients are computed on
    the thread that delivers it (the pooled UI timer). The object is held weakly: the data slot
    owns it, and a node that dies first unregisters itself so no stale listener is left behind.
*/
class FilterDisplayLink : public mivo::ComplexDataUIUpdaterBase::EventListener,
                          public mivo::FilterDataObject::Broadcaster
{
public:
    FilterDisplayLink() = default;

    ~FilterDisplayLink() override
    {
        if (auto* d = filterData.get())
        {
            d->removeEventListener(this);
            mivo::FilterDataObject::removeBroadcaster(this, d);
        }
    }

    /** The coefficients a filter graph draws for the node as it is set now. */
    virtual juce::IIRCoefficients getApproximateCoefficients() const = 0;

    /** Moves the registration to the new object (null unbinds) and publishes the coefficients. */
    void bindFilterData(mivo::FilterDataObject* newData)
    {
        if (auto* old = filterData.get())
        {
            old->removeEventListener(this);
            mivo::FilterDataObject::removeBroadcaster(this, old);
        }

        filterData = newData;

        if (newData != nullptr)
        {
            newData->addEventListener(this);
            mivo::FilterDataObject::addBroadcaster(this, newData);
            displayCoefficients = getApproximateCoefficients();
            newData->setCoefficients(this, displayCoefficients);

            if (displaySampleRate > 0.0)
                newData->setSampleRate(displaySampleRate);
        }
    }

    mivo::FilterDataObject* getFilterData() const noexcept { return filterData.get(); }

    /** The node's filter-data slot, bound by the network like any other data slot. */
    static constexpr int NumFilters = 1;

    /** Binds the slot to the view's filter data object; any other view unbinds it. */
    void setExternalData(const snex::ExternalData& d, int)
    {
        bindFilterData(dynamic_cast<mivo::FilterDataObject*>(d.obj));
    }

    /** Posts a content change without waiting: safe from the audio thread and from setters. */
    void sendCoefficientUpdateMessage()
    {
        if (auto* d = filterData.get())
        {
            auto& lock = d->getDataLock();
            const bool gotSlot = lock.tryEnterRead();
            d->postContentChange();

            if (gotSlot)
                lock.exitRead();
        }
    }

    /** Remembers the rate and hands it to the bound object (message thread, from prepare). */
    void setDisplaySampleRate(double sampleRate)
    {
        displaySampleRate = sampleRate;

        if (auto* d = filterData.get())
            d->setSampleRate(sampleRate);
    }

    void onComplexDataEvent(mivo::ComplexDataUIUpdaterBase::EventType type, juce::var) override
    {
        if (type == mivo::ComplexDataUIUpdaterBase::EventType::ContentChange && filterData != nullptr)
        {
            displayCoefficients = getApproximateCoefficients();
            ++numDisplayUpdates;
            filterData->setCoefficients(this, displayCoefficients);
        }
    }

    /** What the graph draws now: the coefficients of the last delivered change. */
    const juce::IIRCoefficients& getDisplayCoefficients() const noexcept { return displayCoefficients; }
    int getNumDisplayUpdates() const noexcept { return numDisplayUpdates; }

private:
    juce::WeakReference<mivo::FilterDataObject> filterData;
    juce::IIRCoefficients displayCoefficients;
    double displaySampleRate = -1.0;
    int numDisplayUpdates = 0;
};
} // namespace scriptnode::data
