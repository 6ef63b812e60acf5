#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace scriptnode
{
/** Keeps one script face per live graph object, so that a script that asks twice for the same
    node (or parameter, or network) gets the same object and can compare it.

    Faces register themselves while they live and leave in their destructors; the registry never
    keeps a face alive. A face whose object died and whose address was reused is replaced. The
    registry itself is never destroyed, so faces that outlive static destruction can still leave.
*/
template <typename Target, typename Face>
class ScriptFaceRegistry
{
public:
    using FacePtr = juce::ReferenceCountedObjectPtr<Face>;

    /** The live face of t, or a new one from create (a Face* that registers nothing itself). */
    template <typename Creator>
    static FacePtr getOrCreate (Target* t, Creator&& create)
    {
        if (t == nullptr)
            return nullptr;

        auto& r = instance();
        const juce::ScopedLock sl (r.lock);

        if (auto it = r.faces.find (t); it != r.faces.end())
        {
            // A face at its last release is about to leave: it is not handed out again.
            if (it->second->getTarget() == t && it->second->getReferenceCount() > 0)
                return FacePtr (it->second);
        }

        FacePtr face (create());
        r.faces[t] = face.get();
        return face;
    }

    /** Called by a face's destructor. */
    static void remove (Target* t, Face* face)
    {
        auto& r = instance();
        const juce::ScopedLock sl (r.lock);

        if (auto it = r.faces.find (t); it != r.faces.end() && it->second == face)
            r.faces.erase (it);
    }

private:
    static ScriptFaceRegistry& instance()
    {
        static auto* r = new ScriptFaceRegistry();
        return *r;
    }

    juce::CriticalSection lock;
    std::map<const Target*, Face*> faces;
};
} // namespace scriptnode
