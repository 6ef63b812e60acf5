/*
 * Binds one interface component to a module for the modulation matrix. A declaration is turned
 * step by step into a target ID, a processor, a component and a value range, and a timer callback
 * then repaints the component when its display value moves. The popup data gives the menu
 * callbacks that reach back through weak references, so a menu may outlive its target. A toggle
 * made there goes to the matrix by source and target ID, not straight to this object.
 */
#include "scripting/objects/MatrixTargetDataBase.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "scripting/components/ValueControls.h"
#include "scripting/content/ProcessorWithScriptingContent.h"

namespace mivo::ScriptingObjects
{
using Matrix = ScriptModulationMatrix;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

Matrix::TargetDataBase::TargetDataBase(ScriptModulationMatrix& m) : SimpleTimer(m.getUpdater(), true), matrix(&m) {}

Matrix::TargetDataBase::~TargetDataBase()
{
    stop();
    // From here on the weak references held by popup callbacks yield null, before the members they
    // would read are destroyed.
    masterReference.clear();
}

void Matrix::TargetDataBase::timerCallback()
{
    const float v = getDisplayValue();

    // The comparison is exact, so even a tiny change repaints. lastDisplayValue starts at 0, so a
    // first value of 0 does not.
    if (v == lastDisplayValue)
        return;

    lastDisplayValue = v;
    requestRepaint();
}

ScriptComponent* Matrix::TargetDataBase::getComponent() const
{
    // Yields null until initFromJSON has stored a component, which is why callers check the
    // result.
    return dynamic_cast<ScriptComponent*>(component.getObject());
}

void Matrix::TargetDataBase::requestRepaint() const
{
    if (auto* c = getComponent())
        c->sendRepaintMessage();
}

bool Matrix::TargetDataBase::hasRequiredProperty(const juce::var& declaration, const juce::Identifier& key)
{
    // A declaration that is not an object has no properties, so it ends in the same error as a
    // missing key.
    if (declaration.hasProperty(key))
        return true;

    reportScriptError("JSON must have property " + key.toString());
    return false;
}

bool Matrix::TargetDataBase::failWithMissing(const juce::String& key)
{
    reportScriptError(key + " does not exist");
    return false;
}

scriptnode::ParameterRange Matrix::TargetDataBase::createRangeForComponent(const ScriptComponent& c)
{
    const double start = (double) c.getScriptObjectProperty(ScriptComponent::min);
    const double end = (double) c.getScriptObjectProperty(ScriptComponent::max);
    scriptnode::ParameterRange r(start, end, 0.0, 1.0, false);

    // A mid point at the start would give a skew of 0, one at or past the end none at all:
    // only one strictly inside the range makes a usable skew.
    static const juce::Identifier middlePosition("middlePosition"), stepSize("stepSize");

    if (c.hasPropertyId(middlePosition))
    {
        const double m = (double) c.getPropertyValue(middlePosition);

        if (start < m && m < end)
        {
            r.rng.symmetricSkew = false;
            // Solves proportion^skew = 0.5 for the mid point. With a range of 0 to 100 and a mid
            // point of 25, log(0.5) / log(0.25) gives 0.5, and 0.25^0.5 puts 25 at the centre of
            // the travel.
            r.rng.skew = std::log(0.5) / std::log((m - start) / (end - start));
        }
    }

    if (c.hasPropertyId(stepSize))
        r.rng.interval = (double) c.getPropertyValue(stepSize);

    // Comes after the step size so that a combo box moves in whole items whatever its stepSize
    // property says.
    if (dynamic_cast<const ScriptingApi::Content::ScriptComboBox*>(&c) != nullptr)
        r.rng.interval = 1.0;

    // Must follow the last direct edit of rng, so that the flag reflects the final skew and
    // interval.
    r.updateIdentityFlag();
    return r;
}

// Stops at the first failure. Fields read before it keep their new values, so the target is
// complete only when this returns true.
bool Matrix::TargetDataBase::initFromJSON(const juce::var& declaration)
{
    static const juce::Identifier idKey("ID"), targetKey("Target"), componentKey("Component");

    auto* m = matrix.get();

    if (m == nullptr || ! hasRequiredProperty(declaration, idKey))
        return false;

    targetId = declaration[idKey].toString();

    if (! hasRequiredProperty(declaration, targetKey))
        return false;

    auto* mc = m->getMainController();
    auto* root = mc != nullptr ? static_cast<Processor*>(mc->getMainSynthChain()) : nullptr;
    targetProcessor = root != nullptr ? Processor::findProcessorWithId(root, declaration[targetKey].toString()) : nullptr;

    if (targetProcessor == nullptr)
        return failWithMissing("Target");

    if (! hasRequiredProperty(declaration, componentKey))
        return false;

    componentId = declaration[componentKey].toString();

    auto* p = m->getContentProcessor();
    auto* content = p != nullptr ? p->getScriptingContent() : nullptr;
    // An empty name is not looked up and is reported like an unknown component.
    auto* c = content != nullptr && componentId.isNotEmpty() ? content->getComponentWithName(componentId) : nullptr;

    if (c == nullptr)
        return failWithMissing("Component");

    // The var holds a counted reference, which keeps the component alive as long as this target.
    component = juce::var(c);
    range = createRangeForComponent(*c);
    return true;
}

ModulationPopupData::Ptr Matrix::TargetDataBase::createPopupData()
{
    ModulationPopupData::Ptr d = new ModulationPopupData();
    d->targetId = targetId;

    if (auto* m = matrix.get())
        d->sourceNames = m->getSourceIds();

    juce::WeakReference<TargetDataBase> self(this);

    d->connectionQuery = [self](int sourceIndex, bool connected) {
        auto* t = self.get();
        return t != nullptr && t->checkConnection(sourceIndex, connected);
    };

    d->connectionToggle = [self](int sourceIndex, bool add) {
        auto* t = self.get();
        auto* m = t != nullptr ? t->matrix.get() : nullptr;

        if (m == nullptr)
            return;

        // The IDs are read again at the click, so an index past the end of a list that has since
        // shrunk is ignored.
        const auto ids = m->getSourceIds();

        if (juce::isPositiveAndBelow(sourceIndex, ids.size()))
            m->connect(ids[sourceIndex], t->targetId, add);
    };

    // The editor stays unset when there is no edit callback at this moment. It captures the matrix
    // alone, so it does not depend on this target still existing.
    if (auto* m = matrix.get(); m != nullptr && m->hasEditCallback())
    {
        juce::WeakReference<ScriptModulationMatrix> weakMatrix(m);

        d->connectionEditor = [weakMatrix](const juce::String& id) {
            if (auto* mm = weakMatrix.get())
                mm->callEditCallback(id);
        };
    }

    return d;
}

juce::var Matrix::TargetDataBase::createConnectionObject(const juce::String& sourceId, const juce::String& modeName,
                                                         const juce::var& intensity, const juce::var& inverted) const
{
    auto* o = new juce::DynamicObject();
    o->setProperty("Source", sourceId);
    // Here "Target" carries this target's own ID, whereas in the declaration read by initFromJSON
    // the same key names the processor.
    o->setProperty("Target", targetId);
    o->setProperty("Mode", modeName);
    o->setProperty("Intensity", intensity);
    o->setProperty("Inverted", inverted);
    return juce::var(o);
}
} // namespace mivo::ScriptingObjects
