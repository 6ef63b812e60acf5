/*
 * Gives scripts handles to a module's tables, slider packs, audio files and display buffers. The
 * base class looks the object up by type and index in a data holder and listens to it, and its
 * events run one of two script callbacks. The derived classes register their functions by name
 * through static wrappers, which convert the script values and call the method of the same name. A
 * handle may have no object bound, so the methods test the pointer before using it. A separate
 * source object makes ring buffer handles on request.
 */
#include "scripting/objects/ComplexDataReferences.h"

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/graphics/PathObject.h"
#include "toolkit/buffers/VariantBuffer.h"
#include "toolkit/complex_data/FilterDataObject.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SimpleRingBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"

namespace mivo::ScriptingObjects
{
using EventType = ComplexDataUIUpdaterBase::EventType;

/** What every reference's wrapper needs: its object, and the result of a function without one. */
template <typename T>
struct DataReferenceWrapperBase
{
    // The cast is unchecked, so a wrapper may be registered with objects of type T alone.
    static T& self(ApiClass* o) { return *static_cast<T*>(o); }
    static juce::var undefined() { return juce::var::undefined(); }
};

// Base -------------------------------------------------------------------------------------------

struct ScriptComplexDataReferenceBase::CommonWrapper
{
    static ScriptComplexDataReferenceBase& self(ApiClass* o) { return *static_cast<ScriptComplexDataReferenceBase*>(o); }

    static juce::var getCurrentlyDisplayedIndex(ApiClass* o) { return self(o).getCurrentlyDisplayedIndex(); }

    static juce::var setDisplayCallback(ApiClass* o, juce::var f)
    {
        self(o).setDisplayCallback(f);
        return juce::var::undefined();
    }

    static juce::var setContentCallback(ApiClass* o, juce::var f)
    {
        self(o).setContentCallback(f);
        return juce::var::undefined();
    }

    static juce::var linkTo(ApiClass* o, juce::var other)
    {
        self(o).linkTo(other);
        return juce::var::undefined();
    }
};

// Without an explicit holder, the owner itself serves if it is an ExternalDataHolder. If it is
// not, the handle stays unbound and its methods fall back to their defaults.
ScriptComplexDataReferenceBase::ScriptComplexDataReferenceBase(ScriptEngineOwner* owner, int i, DataType t, snex::ExternalDataHolder* h)
    : ConstScriptingObject(owner, 0),
      type(t),
      index(i),
      holder(h != nullptr ? h : dynamic_cast<snex::ExternalDataHolder*>(owner))
{
    if (auto* hd = holder.get())
        bindTo(getObjectOfType(*hd, type, index));
}

ScriptComplexDataReferenceBase::~ScriptComplexDataReferenceBase()
{
    // Ends the registration made in bindTo, so the data object does not go on notifying a handle
    // that is gone.
    if (auto* o = complexObject.get())
        o->removeEventListener(this);
}

ComplexDataUIBase* ScriptComplexDataReferenceBase::getObjectOfType(snex::ExternalDataHolder& h, DataType t, int i)
{
    if (i < 0)
        return nullptr;

    switch (t)
    {
        case DataType::Table: return h.getTable(i);
        case DataType::SliderPack: return h.getSliderPack(i);
        case DataType::AudioFile: return h.getAudioFile(i);
        case DataType::FilterCoefficients: return h.getFilterData(i);
        case DataType::DisplayBuffer: return h.getDisplayBuffer(i);
        default: return nullptr;
    }
}

// Moves the listener registration from the old object to the new one. The old one has to be left
// first, because its pointer is overwritten; a null object just unbinds the handle.
void ScriptComplexDataReferenceBase::bindTo(ComplexDataUIBase* object)
{
    if (auto* old = complexObject.get())
        old->removeEventListener(this);

    complexObject = object;

    if (object != nullptr)
        object->addEventListener(this);
}

juce::String ScriptComplexDataReferenceBase::getNameText() const
{
    // Picked by the enum's numeric value, so the order has to follow DataType: value 0 gives
    // ScriptTable, and a value outside 0 to 4 gives plain Script.
    static const char* const words[] = { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" };
    const auto t = (int) type;
    return juce::String("Script") + (juce::isPositiveAndBelow(t, 5) ? words[t] : "");
}

void ScriptComplexDataReferenceBase::onComplexDataEvent(EventType t, juce::var value)
{
    auto& callback = t == EventType::DisplayPosition ? displayCallback : contentCallback;

    // The single argument matches the count of 1 given to the callback holder in setCallback.
    if (callback != nullptr && callback->isArmed())
        callback->call(&value, 1);
}

double ScriptComplexDataReferenceBase::getCurrentlyDisplayedIndex() const
{
    auto* o = complexObject.get();
    return o != nullptr ? (double) o->getLastDisplayValue() : 0.0;
}

void ScriptComplexDataReferenceBase::setCallback(std::unique_ptr<WeakCallbackHolder>& target, const juce::var& f)
{
    // A value that cannot be called keeps the callback that was set before.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*>(f.getObject()) == nullptr)
        return;

    target = std::make_unique<WeakCallbackHolder>(getScriptProcessor(), this, f, 1);
    target->keepCallableAlive();
    target->setThisObject(this);
    target->registerCallSource(this, "onComplexDataEvent");
}

// Links this handle's slot in its own holder to the slot of the other handle. Both must have the
// same data type, since the source object is looked up in the other holder with this handle's
// type. A missing holder or source object ends the call with the present binding intact.
void ScriptComplexDataReferenceBase::linkTo(const juce::var& other)
{
    auto* o = dynamic_cast<ScriptComplexDataReferenceBase*>(other.getObject());

    if (o == nullptr)
    {
        reportScriptError("Not a data object");
        return;
    }

    if (o->type != type)
    {
        reportScriptError("Type mismatch");
        return;
    }

    auto* own = holder.get();
    auto* theirs = o->holder.get();

    if (own == nullptr || theirs == nullptr || getObjectOfType(*theirs, type, o->index) == nullptr)
        return;

    // Lets go of the old object before the holder links, because the link may put another object
    // at this index; clearing the pointer also keeps bindTo from unregistering a second time.
    if (auto* old = complexObject.get())
        old->removeEventListener(this);

    complexObject = nullptr;
    own->linkTo(type, *theirs, o->index, index);
    bindTo(getObjectOfType(*own, type, index));
}

// Table -------------------------------------------------------------------------------------------

struct ScriptTableData::Wrapper : public DataReferenceWrapperBase<ScriptTableData>
{
    static juce::var reset(ApiClass* o) { self(o).reset(); return undefined(); }
    static juce::var addTablePoint(ApiClass* o, juce::var x, juce::var y) { self(o).addTablePoint((float) (double) x, (float) (double) y); return undefined(); }

    static juce::var setTablePoint(ApiClass* o, juce::var i, juce::var x, juce::var y, juce::var c)
    {
        self(o).setTablePoint((int) i, (float) (double) x, (float) (double) y, (float) (double) c);
        return undefined();
    }

    static juce::var getTableValueNormalised(ApiClass* o, juce::var x) { return self(o).getTableValueNormalised((double) x); }
    static juce::var setTablePointsFromArray(ApiClass* o, juce::var a) { self(o).setTablePointsFromArray(a); return undefined(); }
    static juce::var getTablePointsAsArray(ApiClass* o) { return self(o).getTablePointsAsArray(); }
};

ScriptTableData::ScriptTableData(ScriptEngineOwner* owner, int i, snex::ExternalDataHolder* h)
    : ScriptComplexDataReferenceBase(owner, i, DataType::Table, h)
{
    // The digit in addFunctionN has to equal the number of script arguments the wrapper takes
    // after the object.
    addFunction0("reset", Wrapper::reset);
    addFunction2("addTablePoint", Wrapper::addTablePoint);
    addFunction4("setTablePoint", Wrapper::setTablePoint);
    addFunction1("getTableValueNormalised", Wrapper::getTableValueNormalised);
    addFunction0("getCurrentlyDisplayedIndex", CommonWrapper::getCurrentlyDisplayedIndex);
    addFunction1("setDisplayCallback", CommonWrapper::setDisplayCallback);
    addFunction1("setContentCallback", CommonWrapper::setContentCallback);
    addFunction1("setTablePointsFromArray", Wrapper::setTablePointsFromArray);
    addFunction0("getTablePointsAsArray", Wrapper::getTablePointsAsArray);
    addFunction1("linkTo", CommonWrapper::linkTo);
}

void ScriptTableData::reset()
{
    if (auto* t = getTyped<mivo::Table>())
        t->resetToDefaultPoints();
}

void ScriptTableData::addTablePoint(float x, float y)
{
    if (auto* t = getTyped<mivo::Table>())
        t->addTablePoint(x, y, 0.5f);
}

void ScriptTableData::setTablePoint(int pointIndex, float x, float y, float curve)
{
    if (auto* t = getTyped<mivo::Table>())
        t->setTablePoint(pointIndex, x, y, curve);
}

double ScriptTableData::getTableValueNormalised(double normalisedInput)
{
    // Needs a SampleLookupTable, a different type than the other methods ask for; a table of
    // another kind gives 0.0.
    if (auto* t = getTyped<SampleLookupTable>())
        return t->getInterpolatedValue(normalisedInput, juce::sendNotificationAsync);

    return 0.0;
}

// Replaces the whole curve from a list of [x, y, curve] arrays. The list [[0.2, 0, 0.5], [0.7,
// 1.4, 0.5]] becomes (0, 0, 0.5) and (1, 1, 0.5): values are clamped to 0 to 1, then the first x
// is set to 0 and the last to 1. The points are not sorted here, so first and last mean list
// position.
void ScriptTableData::setTablePointsFromArray(const juce::var& pointList)
{
    auto* t = getTyped<mivo::Table>();
    auto* list = pointList.getArray();

    if (t == nullptr || list == nullptr)
        return;

    juce::Array<mivo::Table::CurvePoint> points;

    for (const auto& element : *list)
    {
        auto* p = element.getArray();

        if (p == nullptr)
            continue;

        if (p->size() != 3)
            reportScriptError("Illegal table point array (must be 3 elements)");

        auto at = [p](int i) { return juce::jlimit(0.0f, 1.0f, (float) (double) (*p)[i]); };
        points.add(mivo::Table::CurvePoint { at(0), at(1), at(2) });
    }

    // Checked before the table is touched, so a list that is too short leaves the old curve in
    // place; it also guarantees that the first and last point below are two different elements.
    if (points.size() < 2)
    {
        reportScriptError("You need at least 2 table points");
        return;
    }

    points.getReference(0).x = 0.0f;
    points.getReference(points.size() - 1).x = 1.0f;
    t->replaceCurvePoints(points);
    t->notifyContentChange(juce::sendNotificationSync, -1);
}

juce::var ScriptTableData::getTablePointsAsArray() const
{
    auto* t = getTyped<mivo::Table>();
    return t != nullptr ? t->getTablePointsAsArray() : juce::var();
}

// Slider pack --------------------------------------------------------------------------------------

struct ScriptSliderPackData::Wrapper : public DataReferenceWrapperBase<ScriptSliderPackData>
{
    static juce::var setValue(ApiClass* o, juce::var i, juce::var v) { self(o).setValue((int) i, (float) (double) v); return undefined(); }
    static juce::var setNumSliders(ApiClass* o, juce::var n) { self(o).setNumSliders((int) n); return undefined(); }
    static juce::var getValue(ApiClass* o, juce::var i) { return self(o).getValue((int) i); }
    static juce::var getNumSliders(ApiClass* o) { return self(o).getNumSliders(); }

    static juce::var setRange(ApiClass* o, juce::var lo, juce::var hi, juce::var step)
    {
        self(o).setRange((double) lo, (double) hi, (double) step);
        return undefined();
    }

    static juce::var setUsePreallocatedLength(ApiClass* o, juce::var l) { self(o).setUsePreallocatedLength((int) l); return undefined(); }
};

ScriptSliderPackData::ScriptSliderPackData(ScriptEngineOwner* owner, int i, snex::ExternalDataHolder* h)
    : ScriptComplexDataReferenceBase(owner, i, DataType::SliderPack, h)
{
    addFunction2("setValue", Wrapper::setValue);
    addFunction1("setNumSliders", Wrapper::setNumSliders);
    addFunction1("getValue", Wrapper::getValue);
    addFunction0("getNumSliders", Wrapper::getNumSliders);
    addFunction3("setRange", Wrapper::setRange);
    addFunction0("getCurrentlyDisplayedIndex", CommonWrapper::getCurrentlyDisplayedIndex);
    addFunction1("setDisplayCallback", CommonWrapper::setDisplayCallback);
    addFunction1("setContentCallback", CommonWrapper::setContentCallback);
    addFunction1("setUsePreallocatedLength", Wrapper::setUsePreallocatedLength);
    addFunction1("linkTo", CommonWrapper::linkTo);
}

void ScriptSliderPackData::setValue(int sliderIndex, float value)
{
    if (auto* s = getTyped<SliderPackData>())
        s->setValue(sliderIndex, value, juce::sendNotificationAsync);
}

void ScriptSliderPackData::setNumSliders(int numSliders)
{
    // Zero, negative and unchanged counts are ignored, so asking a pack of 16 for 16 again does
    // not trigger a resize.
    if (auto* s = getTyped<SliderPackData>(); s != nullptr && numSliders > 0 && numSliders != s->getNumSliders())
        s->setNumSliders(numSliders);
}

double ScriptSliderPackData::getValue(int i) const
{
    auto* s = getTyped<SliderPackData>();
    return s != nullptr ? (double) s->getValue(i) : 0.0;
}

int ScriptSliderPackData::getNumSliders() const
{
    auto* s = getTyped<SliderPackData>();
    return s != nullptr ? s->getNumSliders() : 0;
}

void ScriptSliderPackData::setRange(double minValue, double maxValue, double stepSize)
{
    if (auto* s = getTyped<SliderPackData>())
        s->setRange(minValue, maxValue, stepSize);
}

void ScriptSliderPackData::setUsePreallocatedLength(int length)
{
    if (auto* s = getTyped<SliderPackData>())
        s->setUsePreallocatedLength(length);
}

// Audio file ---------------------------------------------------------------------------------------

struct ScriptAudioFile::Wrapper : public DataReferenceWrapperBase<ScriptAudioFile>
{
    static juce::var setRange(ApiClass* o, juce::var lo, juce::var hi) { self(o).setRange((int) lo, (int) hi); return undefined(); }
    static juce::var loadFile(ApiClass* o, juce::var f) { self(o).loadFile(f.toString()); return undefined(); }
    static juce::var getContent(ApiClass* o) { return self(o).getContent(); }
    static juce::var update(ApiClass* o) { self(o).update(); return undefined(); }
    static juce::var getNumSamples(ApiClass* o) { return self(o).getNumSamples(); }
    static juce::var getSampleRate(ApiClass* o) { return self(o).getSampleRate(); }
    static juce::var getCurrentlyLoadedFile(ApiClass* o) { return self(o).getCurrentlyLoadedFile(); }
};

ScriptAudioFile::ScriptAudioFile(ScriptEngineOwner* owner, int i, snex::ExternalDataHolder* h)
    : ScriptComplexDataReferenceBase(owner, i, DataType::AudioFile, h)
{
    addFunction2("setRange", Wrapper::setRange);
    addFunction1("loadFile", Wrapper::loadFile);
    addFunction0("getContent", Wrapper::getContent);
    addFunction0("update", Wrapper::update);
    addFunction0("getNumSamples", Wrapper::getNumSamples);
    addFunction0("getSampleRate", Wrapper::getSampleRate);
    addFunction0("getCurrentlyLoadedFile", Wrapper::getCurrentlyLoadedFile);
    addFunction0("getCurrentlyDisplayedIndex", CommonWrapper::getCurrentlyDisplayedIndex);
    addFunction1("setDisplayCallback", CommonWrapper::setDisplayCallback);
    addFunction1("setContentCallback", CommonWrapper::setContentCallback);
    addFunction1("linkTo", CommonWrapper::linkTo);
}

void ScriptAudioFile::setRange(int min, int max)
{
    auto* b = getTyped<MultiChannelAudioBuffer>();

    if (b == nullptr)
        return;

    if (b->getWholeBuffer().getNumChannels() == 0)
    {
        b->fromBase64String({});
        return;
    }

    // With getNumSamples() at 1000, the arguments (-50, 400) give 0 to 400, and (500, 200) give
    // the empty range 500 to 500, because the end is not put below the start.
    const int start = juce::jmax(min, 0);
    const int end = juce::jmin(max, getNumSamples());

    if (start == end)
        b->fromBase64String({});
    else
        b->setRange({ start, juce::jmax(start, end) });
}

void ScriptAudioFile::loadFile(const juce::String& filePath)
{
    if (auto* b = getTyped<MultiChannelAudioBuffer>())
        b->fromBase64String(filePath);
}

// Returns an array with one new buffer per channel, filled with the current range. They are
// copies, so writing to them from a script does not change the audio file. An unbound handle gives
// an empty array.
juce::var ScriptAudioFile::getContent() const
{
    juce::Array<juce::var> channels;

    if (auto* b = getTyped<MultiChannelAudioBuffer>())
    {
        // The read lock is held until all channels are copied, so a writer that takes the lock
        // cannot swap or resize the data in between.
        const ReadWriteSpinLock::ScopedReadLock sl(b->getDataLock());
        const auto& range = b->getRangeBuffer();

        for (int c = 0; c < range.getNumChannels(); ++c)
        {
            auto* vb = new juce::VariantBuffer(range.getNumSamples());

            if (range.getNumSamples() > 0)
                juce::FloatVectorOperations::copy(vb->getWritePointer(), range.getReadPointer(c), range.getNumSamples());

            channels.add(juce::var(vb));
        }
    }

    return channels;
}

void ScriptAudioFile::update()
{
    if (auto* b = getTyped<MultiChannelAudioBuffer>())
        b->postContentChange();
}

int ScriptAudioFile::getNumSamples() const
{
    auto* b = getTyped<MultiChannelAudioBuffer>();
    return b != nullptr ? b->getCurrentRange().getLength() : 0;
}

double ScriptAudioFile::getSampleRate() const
{
    auto* b = getTyped<MultiChannelAudioBuffer>();
    return b != nullptr ? b->getSampleRate() : 0.0;
}

juce::String ScriptAudioFile::getCurrentlyLoadedFile() const
{
    auto* b = getTyped<MultiChannelAudioBuffer>();
    return b != nullptr ? b->exportAsText() : juce::String();
}

// Ring buffer --------------------------------------------------------------------------------------

struct ScriptRingBuffer::Wrapper : public DataReferenceWrapperBase<ScriptRingBuffer>
{
    static juce::var getReadBuffer(ApiClass* o) { return self(o).getReadBuffer(); }
    static juce::var createPath(ApiClass* o, juce::var a, juce::var r, juce::var s) { return self(o).createPath(a, r, s); }
    static juce::var getResizedBuffer(ApiClass* o, juce::var n, juce::var m) { return self(o).getResizedBuffer((int) n, (int) m); }
    static juce::var setRingBufferProperties(ApiClass* o, juce::var p) { self(o).setRingBufferProperties(p); return undefined(); }
    static juce::var copyReadBuffer(ApiClass* o, juce::var t) { self(o).copyReadBuffer(t); return undefined(); }
    static juce::var setActive(ApiClass* o, juce::var a) { self(o).setActive((bool) a); return undefined(); }
};

ScriptRingBuffer::ScriptRingBuffer(ScriptEngineOwner* owner, int i, snex::ExternalDataHolder* h)
    : ScriptComplexDataReferenceBase(owner, i, DataType::DisplayBuffer, h)
{
    addFunction0("getReadBuffer", Wrapper::getReadBuffer);
    addFunction3("createPath", Wrapper::createPath);
    addFunction2("getResizedBuffer", Wrapper::getResizedBuffer);
    addFunction1("setRingBufferProperties", Wrapper::setRingBufferProperties);
    addFunction1("copyReadBuffer", Wrapper::copyReadBuffer);
    addFunction1("setActive", Wrapper::setActive);
}

SimpleRingBuffer* ScriptRingBuffer::getRingBuffer() const
{
    return getTyped<SimpleRingBuffer>();
}

// Returns the ring buffer's own first script buffer rather than a copy; copyReadBuffer is the way
// to get samples into a buffer the script owns. With nothing to return, the script gets a buffer
// of length 0, so it can treat the result as a buffer either way.
juce::var ScriptRingBuffer::getReadBuffer() const
{
    auto* rb = getRingBuffer();

    if (rb == nullptr || rb->getScriptBuffers().isEmpty())
        return juce::var(new juce::VariantBuffer(0));

    return rb->getScriptBuffers().getFirst();
}

// Shrinks or stretches the read buffer to the wanted length by walking it in steps of source
// length / wanted length. From 1024 to 256 samples the ratio is 4, and each result stands for a
// window of 4 samples; from 100 to 200 it is 0.5, so each source sample is used twice.
juce::var ScriptRingBuffer::getResizedBuffer(int numDestSamples, int) const
{
    if (numDestSamples < 1)
        return juce::var(new juce::VariantBuffer(0));

    auto source = getReadBuffer();
    auto* src = VariantBufferHelpers::getBuffer(source);
    const int length = src != nullptr ? src->getSize() : 0;

    // An equal length returns the source itself, not a copy, so script writes to the result reach
    // the shared buffer.
    if (numDestSamples == length)
        return source;

    auto* result = new juce::VariantBuffer(numDestSamples);
    juce::var resultVar(result);

    if (length == 0)
        return resultVar;

    // One step per destination sample, positions in double: a ratio rounded in float could take
    // one step too many and write past the end.
    const double ratio = (double) length / (double) numDestSamples;
    const int window = (int) std::nearbyint(ratio);
    const auto* s = src->getReadPointer();
    auto* d = result->getWritePointer();

    for (int i = 0; i < numDestSamples; ++i)
    {
        const int p = juce::jlimit(0, length - 1, (int) (i * ratio));

        // Below a ratio of 2 the sample at the position is taken as it is: 1000 samples to 800
        // gives 1.25, so result 3 reads source 3 and result 4 reads source 5.
        if (ratio < 2.0)
        {
            d[i] = s[p];
            continue;
        }

        // The last window may reach past the end and is cut there; p is at most length - 1, so one
        // sample or more is left.
        const int num = juce::jmin(window, length - p);
        const auto r = juce::FloatVectorOperations::findMinAndMax(s + p, num);
        // The middle between the lowest and highest sample of the window: -0.2 and 0.6 give 0.8 *
        // 0.5 - 0.2 = 0.2.
        d[i] = (r.getEnd() - r.getStart()) * 0.5f + r.getStart();
    }

    return resultVar;
}

// Draws the first channel as a line into dstArea. sourceRange is a rectangle used as plain
// numbers: x is the lowest value, y the highest and width the index of the first sample drawn. An
// empty area or buffer, or a missing ring buffer, returns the path with nothing added.
juce::var ScriptRingBuffer::createPath(const juce::var& dstArea, const juce::var& sourceRange, const juce::var& normalisedStartValue) const
{
    const auto area = ScriptValueHelpers::varToRectangle(dstArea);
    const auto range = ScriptValueHelpers::varToRectangle(sourceRange);
    auto* path = new PathObject(getScriptProcessor());
    juce::var pathVar(path);

    auto* rb = getRingBuffer();

    if (rb == nullptr)
        return pathVar;

    const ReadWriteSpinLock::ScopedReadLock sl(rb->getDataLock());
    const auto& b = rb->getReadBuffer();
    const int numSamples = b.getNumSamples();

    if (numSamples == 0 || b.getNumChannels() == 0 || area.isEmpty())
        return pathVar;

    const int start = juce::jlimit(0, numSamples, juce::jmax(0, (int) range.getWidth()));
    // The lower limit is raised to -1 if needed; the upper is cut to 1 and then raised to the
    // lower one if it falls under it, so hi - lo is not negative.
    const float lo = juce::jmax(range.getX(), -1.0f);
    const float hi = juce::jmax(juce::jmin(range.getY(), 1.0f), lo);
    const auto* data = b.getReadPointer(0);

    // Screen y grows downwards, so values are measured up from the bottom edge. With a range of -1
    // to 1 and an area from y 0 to 100, 1 maps to 0, 0 to 50 and -1 to 100. An empty range puts
    // everything on the bottom edge instead of dividing by zero.
    auto yOf = [&](float v) {
        const auto n = hi > lo ? (juce::jlimit(lo, hi, v) - lo) / (hi - lo) : 0.0f;
        return area.getBottom() - n * area.getHeight();
    };

    auto& p = path->path;
    p.clear();
    // The start value goes through the same mapping as the samples, so it is given in the units of
    // the value range.
    p.startNewSubPath(area.getX(), yOf((float) (double) normalisedStartValue));

    const int count = numSamples - start;

    // The last sample lands on the right edge: with a width of 100 and 5 samples the points lie 25
    // apart. The jmax keeps the divisor at 1 for a single sample.
    for (int i = 0; i < count; ++i)
        p.lineTo(area.getX() + area.getWidth() * (float) i / (float) juce::jmax(1, count - 1), yOf(data[start + i]));

    return pathVar;
}

void ScriptRingBuffer::setRingBufferProperties(const juce::var& propertyData)
{
    auto* rb = getRingBuffer();
    auto* d = propertyData.getDynamicObject();

    if (rb == nullptr || d == nullptr)
        return;

    // Two property names are handled and others are skipped. Either one changes one dimension and
    // passes the write buffer's present size for the other, so both can be given in one object.
    for (const auto& p : d->getProperties())
    {
        if (p.name == juce::Identifier("BufferLength"))
            rb->resizeBuffer(rb->getWriteBuffer().getNumChannels(), (int) p.value);
        else if (p.name == juce::Identifier("NumChannels"))
            rb->resizeBuffer((int) p.value, rb->getWriteBuffer().getNumSamples());
    }
}

// Copies the read buffer into buffers the script supplies: a single buffer takes channel 0, an
// array needs one buffer per channel. Targets are not resized; a different length is reported and
// that channel's target stays unchanged.
void ScriptRingBuffer::copyReadBuffer(const juce::var& targetBuffer) const
{
    auto* rb = getRingBuffer();

    if (rb == nullptr)
    {
        reportScriptError("You need to pass in a Buffer object");
        return;
    }

    // One lock covers all the channels, so they come from the same state of the ring buffer.
    const ReadWriteSpinLock::ScopedReadLock sl(rb->getDataLock());
    const auto& b = rb->getReadBuffer();
    const int length = b.getNumSamples();

    auto copyChannel = [&](juce::VariantBuffer& target, int channel) {
        if (target.getSize() != length)
        {
            reportScriptError("size mismatch (" + juce::String(target.getSize()) + "). Expected: " + juce::String(length));
            return;
        }

        if (length > 0)
            juce::FloatVectorOperations::copy(target.getWritePointer(), b.getReadPointer(channel), length);
    };

    if (auto* single = VariantBufferHelpers::getBuffer(targetBuffer))
    {
        if (b.getNumChannels() > 0)
            copyChannel(*single, 0);

        return;
    }

    if (auto* list = targetBuffer.getArray())
    {
        if (list->size() != b.getNumChannels())
        {
            reportScriptError("Illegal channel amount: " + juce::String(list->size()) + ". Expected: " + juce::String(b.getNumChannels()));
            return;
        }

        for (int i = 0; i < list->size(); ++i)
        {
            if (auto* target = VariantBufferHelpers::getBuffer(list->getReference(i)))
                copyChannel(*target, i);
            else
                reportScriptError("Channel " + juce::String(i + 1) + " is not a buffer");
        }
    }
}

void ScriptRingBuffer::setActive(bool shouldBeActive)
{
    if (auto* rb = getRingBuffer())
        rb->setActive(shouldBeActive);
}

// Display buffer source ----------------------------------------------------------------------------

struct ScriptDisplayBufferSource::Wrapper
{
    static juce::var getDisplayBuffer(ApiClass* o, juce::var i) { return static_cast<ScriptDisplayBufferSource*>(o)->getDisplayBuffer((int) i); }
};

ScriptDisplayBufferSource::ScriptDisplayBufferSource(ScriptEngineOwner* owner, snex::ExternalDataHolder* h)
    : ConstScriptingObject(owner, 0),
      holder(h)
{
    addFunction1("getDisplayBuffer", Wrapper::getDisplayBuffer);
}

// Makes a new handle for the buffer on each successful call. A missing holder returns an empty var
// without a message, whereas a bad index is also reported to the script.
juce::var ScriptDisplayBufferSource::getDisplayBuffer(int index)
{
    auto* h = holder.get();

    if (h == nullptr)
        return {};

    // The unsigned comparison covers both ends: -1 turns into 4294967295 and fails like an index
    // that is too large.
    if ((unsigned int) index < (unsigned int) h->getNumDataObjects(snex::ExternalDataHolder::DataType::DisplayBuffer))
        return juce::var(new ScriptRingBuffer(getScriptProcessor(), index, h));

    reportScriptError("Can't find buffer at index " + juce::String(index));
    return {};
}
} // namespace mivo::ScriptingObjects
