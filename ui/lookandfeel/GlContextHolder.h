#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>

namespace mivo
{
/** One OpenGL context for a whole top-level component, shared by any number of client
    components that render into their own area of it.

    Clients are components that are also juce::OpenGLRenderers. A client is rendered while it is
    visible inside the top-level component; it gets its context-created call when it becomes
    visible and its context-closing call when it becomes hidden, is unregistered or the context
    closes.
*/
class GlContextHolder : private juce::ComponentListener,
                        private juce::OpenGLRenderer
{
public:
    static constexpr size_t imageCacheSize = 8 * 1024 * 1024;

    explicit GlContextHolder(juce::Component& topLevelComponent);
    ~GlContextHolder() override;

    /** Adds a client; the component must also be a juce::OpenGLRenderer. */
    void registerOpenGlRenderer(juce::Component* client);

    /** Removes a client. If the context runs, waits (briefly) for a pass on the OpenGL thread,
        so the client gets its closing call and is not being rendered once this returns. Call it
        from the client's destructor: a component that is merely deleted is dropped without
        its closing call, as its renderer part is already gone. */
    void unregisterOpenGlRenderer(juce::Component* client);

    /** Stops listening to all clients and detaches the context. */
    void detach();

    int getNumClients() const;
    bool isClientRunning(juce::Component* client) const;

    juce::OpenGLContext context;
    juce::Colour backgroundColour { 0xFF000000 };

private:
    struct Client
    {
        enum State { suspended = 0, running = 1 };

        juce::Component* component = nullptr;
        juce::OpenGLRenderer* renderer = nullptr;
        State currentState = suspended;
        State nextState = suspended;

        // Where it renders in the top-level component: kept by the message thread, so that the
        // OpenGL thread never reads the component tree.
        juce::Rectangle<int> area;
        std::shared_ptr<juce::ComponentMovementWatcher> watcher;
    };

    class AreaWatcher;

    void removeClient(juce::Component* client, bool callClosing);
    void runPass(bool contextCreated, bool isRendering, bool isClosing);
    int indexOf(juce::Component* c) const;
    void updateWantedState(juce::Component& c);
    void updateArea(juce::Component& c);

    void componentParentHierarchyChanged(juce::Component& c) override { updateWantedState(c); }
    void componentVisibilityChanged(juce::Component& c) override { updateWantedState(c); }
    void componentBeingDeleted(juce::Component& c) override { removeClient(&c, false); }

    void newOpenGLContextCreated() override;
    void renderOpenGL() override { runPass(false, true, false); }
    void openGLContextClosing() override;

    juce::CriticalSection stateChangeLock;
    juce::Component& parent;
    juce::CriticalSection clientLock;
    juce::Array<Client> clients;
    std::atomic<bool> contextLive { false };

    JUCE_DECLARE_NON_COPYABLE(GlContextHolder)
};

/** A top-level window mix-in that can render its contents through one shared OpenGL context. */
class TopLevelWindowWithOptionalOpenGL
{
public:
    virtual ~TopLevelWindowWithOptionalOpenGL();

    /** Builds a new holder for the component, replacing the previous one. */
    void setOpenGLEnabled(juce::Component* componentToAttach);

    /** Stops listening to all clients and detaches the context. */
    void detachOpenGL();

    GlContextHolder* getContextHolder() const noexcept { return contextHolder.get(); }

    /** The nearest parent of the component (not the component itself) that is such a window. */
    static TopLevelWindowWithOptionalOpenGL* findRoot(juce::Component* c);

    /** Through the window found for the component: adds or removes it as an OpenGL client.
        Does nothing when there is no such window or it has no OpenGL. */
    static void registerOpenGLRenderer(juce::Component* c);
    static void unregisterOpenGLRenderer(juce::Component* c);

private:
    std::unique_ptr<GlContextHolder> contextHolder;
};

inline TopLevelWindowWithOptionalOpenGL* findTopLevelWindowWithOptionalOpenGL(juce::Component* c)
{
    return TopLevelWindowWithOptionalOpenGL::findRoot(c);
}

inline void registerOpenGLRenderer(juce::Component* c)
{
    TopLevelWindowWithOptionalOpenGL::registerOpenGLRenderer(c);
}

inline void unregisterOpenGLRenderer(juce::Component* c)
{
    TopLevelWindowWithOptionalOpenGL::unregisterOpenGLRenderer(c);
}
} // namespace mivo
