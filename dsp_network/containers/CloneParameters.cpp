/*
 * Computes one value per clone from a selectable formula, and separately delivers per-clone values
 * to the matching parameters of a clone container. Connecting stores the given target, and
 * rebuildCloneTargets() derives the list of its counterparts in the other clones, again whenever
 * the container broadcasts a structure change. setCloneValue() stores a value before it looks for
 * a target, so a rebuild can send the stored values to the new list. The list is replaced under
 * the write side of the lock and used for sending under the read side.
 */
#include "dsp_network/containers/CloneParameters.h"

#include "dsp_network/containers/ConnectionForwarding.h"
#include "dsp_network/network/DspNetwork.h"
#include "dsp_network/network/NodeParameter.h"

#include <cmath>

namespace scriptnode
{
namespace duplilogic
{
// The order must match Mode, because setMode() stores the position of the name as the mode.
juce::StringArray dynamic::getModeNames()
{
    return { "Spread", "Scale", "Harmonics", "Random", "Triangle", "Fixed", "Nyquist", "Ducker" };
}

void dynamic::setMode (const juce::String& name)
{
    const int index = getModeNames().indexOf (name);

    if (index != -1)
        mode = index;
}

double dynamic::getValue (int i, int n, double x, double g) const
{
    const double pi = juce::MathConstants<double>::pi;

    switch (mode)
    {
        case Spread:
        {
            // For a single clone n - 1 would be a zero divisor, so it gets the centre value.
            if (n == 1)
                return 0.5;

            // r runs from -0.5 to 0.5, and the sine blend below leaves both ends and the centre in
            // place. With g = 0 and x = 0.5, three clones get 0.25, 0.5 and 0.75.
            double r = (double) i / (double) (n - 1) - 0.5;

            if (g != 0.0)
                r = g * 0.5 * std::sin (pi * r) + (1.0 - g) * r;

            return r * x + 0.5;
        }
        case Scale:
        {
            if (n == 1)
                return x;

            double v = x * (double) i / (double) (n - 1);

            if (g != 1.0)
                v = std::pow (v, g + 1.0);

            return v;
        }
        case Harmonics:
            // The result is not clamped: with x = 0.3 the fourth clone gets 1.2.
            return (double) (i + 1) * x;
        case Random:
        {
            // x scales a random offset around the evenly spaced position, so x = 0 gives exactly
            // that position. With another x, a repeated call may give a different value.
            const double base = n == 1 ? 0.5 : (double) i / (double) (n - 1);
            juce::Random r;
            const double u = r.nextDouble();
            return juce::jlimit (0.0, 1.0, (2.0 * u - 1.0) * x + base);
        }
        case Triangle:
        {
            if (n == 1)
                return 1.0;

            // e is the distance from the centre, 0 in the middle and 1 at both ends. With x = 1
            // and g = 0, five clones get 0, 0.5, 1, 0.5 and 0.
            double e = 2.0 * std::abs ((double) i / (double) (n - 1) - 0.5);

            if (g != 0.0)
            {
                const double s = std::sin (e * pi * 0.5);
                e = g * s * s + (1.0 - g) * e;
            }

            return 1.0 - e * x;
        }
        case Fixed:
            return x;
        case Nyquist:
        {
            // A smooth fade from 1, where (i + 1) * x is at most g, to 0, where it reaches 1. With
            // g = 0.5 and x = 0.25 the first four clones get 1, 1, 0.5 and 0. Capping g at 0.99
            // keeps the divisor away from zero.
            const double h = juce::jlimit (0.0, 1.0, ((double) (i + 1) * x - 1.0) / (juce::jmin (g, 0.99) - 1.0));
            return juce::jlimit (0.0, 1.0, h * h * (3.0 - 2.0 * h));
        }
        case Ducker:
        {
            // Equal for all clones: four of them get 0.25 at g = 0, 0.5 at g = 0.5 and 1 at g = 1.
            double v = 1.0 / (double) juce::jmax (n, 1);

            if (g != 0.0)
                v = std::pow (v, 1.0 - g);

            return v;
        }
        default:
            return 0.0;
    }
}
} // namespace duplilogic

namespace parameter
{
clone_holder::clone_holder()
{
    receiver.owner = this;
}

clone_holder::~clone_holder()
{
    detach();
}

void clone_holder::detach()
{
    // The reference is weak, so nothing is unregistered when the container is already gone.
    if (auto* c = getCloneNode())
    {
        c->cloneChangeBroadcaster.removeListener (receiver);

        if (auto* l = cloneCountListener.get())
            c->removeNumClonesListener (l);
    }

    cloneNodeRef = nullptr;
}

void clone_holder::setParameter (NodeBase* targetNode, dynamic_base::Ptr target)
{
    // A chain of exactly one target stands for that target.
    if (auto* chain = dynamic_cast<dynamic_chain<true>*> (target.get()); chain != nullptr && chain->getNumTargets() == 1)
        target = chain->getTarget (0);

    // Must precede rebuildCloneTargets(), which starts from the target stored here.
    dynamic_base_holder::setParameter (target);
    detach();

    if (targetNode == nullptr || target == nullptr)
    {
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        cloneTargets.clear();
        return;
    }

    auto* clone = ContainerHelpers::findParentCloneNode (targetNode);

    if (clone == nullptr)
    {
        if (auto* network = targetNode->getRootNetwork())
            network->getExceptionHandler().addError (targetNode, Error { Error::CloneChildMismatch, 0, 0 },
                                                     "Can't connect clone source to uncloned node");

        // Takes the disconnect branch above, so the rejected target does not stay stored. The
        // per-clone values are kept for the next connection.
        setParameter (nullptr, nullptr);
        return;
    }

    cloneNodeRef = clone;
    rebuildCloneTargets();
    clone->cloneChangeBroadcaster.addListener (receiver, [] (Receiver& r, NodeBase*) { r.owner->rebuildCloneTargets(); }, false);

    if (auto* l = cloneCountListener.get())
        clone->addNumClonesListener (l);
}

juce::ReferenceCountedArray<dynamic_base> clone_holder::getCloneTargets (Parameter* p)
{
    juce::ReferenceCountedArray<dynamic_base> list;

    if (p == nullptr)
        return list;

    auto* clone = ContainerHelpers::findParentCloneNode (p->getParentNode());

    if (clone == nullptr)
        return list;

    CloneNode::EquivalentTreeList trees (*clone, p->getTreeWithValue(), false);
    auto* network = clone->getRootNetwork();

    if (network != nullptr)
        network->getExceptionHandler().removeError (clone, Error::CloneChildMismatch);

    // The first path entry is the clone index: a target in the third clone has path[0] == 2 and is
    // refused. An empty path means the parameter lies outside the container's clones.
    if (trees.path.isEmpty() || trees.path[0] != 0)
    {
        if (network != nullptr)
            network->getExceptionHandler().addError (clone, Error { Error::CloneChildMismatch, 0, 0 }, "You need to connect the first clone");

        return list;
    }

    for (auto& t : trees.trees)
        if (auto* cp = CloneNode::EquivalentTreeList::getParameterForTree (t, clone))
            if (auto* d = cp->getDynamicParameter())
                list.add (d);

    return list;
}

Parameter* clone_holder::findParameterByTarget (NodeBase* cloneNode, dynamic_base* target)
{
    Parameter* found = nullptr;

    if (cloneNode == nullptr || target == nullptr)
        return nullptr;

    // Matches the callback object itself, not a parameter name, since equal clones repeat the same
    // names.
    cloneNode->forEach ([&] (NodeBase::WeakPtr n)
    {
        if (auto* node = n.get())
            for (int i = 0; i < node->getNumParameters(); ++i)
                if (auto* p = node->getParameterFromIndex (i); p != nullptr && p->getDynamicParameter() == target)
                {
                    found = p;
                    return true;
                }

        return false;
    });

    return found;
}

void clone_holder::rebuildCloneTargets()
{
    auto* clone = getCloneNode();
    juce::ReferenceCountedArray<dynamic_base> newTargets;
    auto current = getTarget();

    if (auto* chain = dynamic_cast<dynamic_chain<true>*> (current.get()))
    {
        // Regroups the targets by clone: a chain of two targets over three clones becomes three
        // chains of two. The first target creates the chains, and each further one adds its
        // counterpart in clone i to chain i.
        juce::Array<dynamic_chain<true>*> chains;

        for (int k = 0; k < chain->getNumTargets(); ++k)
        {
            auto list = getCloneTargets (findParameterByTarget (clone, chain->getTarget (k).get()));

            for (int i = 0; i < list.size(); ++i)
            {
                if (k == 0)
                {
                    auto* c = new dynamic_chain<true>();
                    c->updateRange (juce::ValueTree());
                    newTargets.add (c);
                    chains.add (c);
                }

                if (i < chains.size())
                    chains[i]->addTarget (list[i], chain->isUnnormalised (k));
            }
        }
    }
    else
    {
        auto* p = findParameterByTarget (clone, current.get());

        if (p == nullptr)
        {
            mivo::ReadWriteSpinLock::ScopedWriteLock sl (lock);
            cloneTargets.clear();
            return;
        }

        newTargets = getCloneTargets (p);
    }

    {
        // The new list is built before locking, so senders are shut out just for the swap. The old
        // targets end up in newTargets and are released after the lock.
        mivo::ReadWriteSpinLock::ScopedWriteLock sl (lock);
        cloneTargets.swapWith (newTargets);
    }

    // Runs after the write lock is released, because setCloneValue() takes the read side of the
    // same lock.
    for (int i = 0; i < numStoredValues.load(); ++i)
        setCloneValue (i, cloneValues[(size_t) i].load());
}

void clone_holder::setCloneValue (int index, double v)
{
    // Values past the clone limit have no clone to go to.
    if (! juce::isPositiveAndBelow (index, CloneNode::maxClones))
        return;

    mivo::ReadWriteSpinLock::ScopedReadLock sl (lock);

    cloneValues[(size_t) index].store (v);

    // Raises the count to index + 1 but never lowers it: index 4 turns 2 into 5, index 1 then
    // leaves 5. A failed exchange reloads n, so the loop also ends when another thread has stored
    // a higher count.
    for (int n = numStoredValues.load(); n < index + 1 && ! numStoredValues.compare_exchange_weak (n, index + 1);)
        ;

    if (index < cloneTargets.size())
    {
        auto* t = cloneTargets.getObjectPointerUnchecked (index);
        t->call (t->getRange().convertFrom0to1 (v, true));
    }
}
} // namespace parameter
} // namespace scriptnode
