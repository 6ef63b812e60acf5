/*
 * Lets many components draw through one OpenGL context attached to their top-level component.
 * Registering, hiding or moving a client only records its wanted state and area; runPass() on the
 * OpenGL thread then compares wanted with current state and makes the created, render and closing
 * calls. The client list is shared between the threads under two locks, and where both are needed
 * stateChangeLock is taken before clientLock. The window mix-in at the end owns the holder and
 * finds it for a component through its parents.
 */
#include "ui/lookandfeel/GlContextHolder.h"

#include "toolkit/LibraryStubs.h"

#include <cmath>

namespace mivo
{
using namespace juce::gl;

/** Follows a client's place in the top-level component, its parents' moves included. */
class GlContextHolder::AreaWatcher : public juce::ComponentMovementWatcher
{
public:
    AreaWatcher(GlContextHolder& h, juce::Component& c) : juce::ComponentMovementWatcher(&c), holder(h), client(c) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized(bool, bool) override { holder.updateArea(client); }
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override { holder.updateArea(client); }

private:
    GlContextHolder& holder;
    juce::Component& client;
};

GlContextHolder::GlContextHolder(juce::Component& topLevelComponent) : parent(topLevelComponent)
{
    // The renderer and component painting have to be set before attachTo(), as JUCE does not
    // accept these changes on an attached context.
    context.setImageCacheSize(imageCacheSize);
    context.setRenderer(this);
    context.setContinuousRepainting(true);
    context.setComponentPaintingEnabled(true);

    // The OpenGL stack is loaded with the first context; without it the components paint as
    // they do without a context.
    if (LibraryStubs::load(mivo_stubs_opengl).isEmpty())
        context.attachTo(parent);
}

GlContextHolder::~GlContextHolder()
{
    detach();
}

void GlContextHolder::detach()
{
    {
        // The lock covers only this loop. Held across context.detach(), it would deadlock: the
        // closing pass on the OpenGL thread takes the same lock while this thread waits for it.
        const juce::ScopedLock sl(clientLock);

        for (auto& c : clients)
            if (c.component != nullptr)
                c.component->removeComponentListener(this);
    }

    // Joins the OpenGL thread; its closing pass gives every running client its closing call.
    context.detach();
    context.setRenderer(nullptr);

    const juce::ScopedLock sl(clientLock);
    // Dropping the entries also destroys their watchers, so no area update comes in afterwards.
    // With the list empty, a second detach() from the destructor finds no client to handle.
    clients.clear();
}

int GlContextHolder::indexOf(juce::Component* c) const
{
    for (int i = 0; i < clients.size(); ++i)
        if (clients.getReference(i).component == c)
            return i;

    return -1;
}

void GlContextHolder::registerOpenGlRenderer(juce::Component* client)
{
    // A cross-cast between two unrelated bases of the same object; it gives nullptr for a null
    // client as well as for one that does not render.
    auto* renderer = dynamic_cast<juce::OpenGLRenderer*>(client);

    if (client == nullptr || renderer == nullptr)
    {
        jassertfalse; // a client must render
        return;
    }

    {
        const juce::ScopedLock sl(stateChangeLock);
        const juce::ScopedLock cl(clientLock);

        // A second registration changes nothing, so a client has one entry and one watcher.
        if (indexOf(client) >= 0)
            return;

        Client c;
        c.component = client;
        c.renderer = renderer;
        c.watcher = std::make_shared<AreaWatcher>(*this, *client);
        clients.add(c);
    }

    client->addComponentListener(this);
    // A client that is already visible sends no change event, so its first state and area are read
    // here.
    updateWantedState(*client);
}

void GlContextHolder::updateArea(juce::Component& c)
{
    // A component outside the parent has no place in it and gets an empty area.
    const auto area = parent.isParentOf(&c) ? parent.getLocalArea(&c, c.getLocalBounds()) : juce::Rectangle<int>();

    const juce::ScopedLock cl(clientLock);
    const int index = indexOf(&c);

    if (index >= 0)
        clients.getReference(index).area = area;
}

// Only notes what the client should become. The change itself waits for the next pass, because the
// created and closing calls need the context active on the OpenGL thread.
void GlContextHolder::updateWantedState(juce::Component& c)
{
    const bool shouldRun = parent.isParentOf(&c) && c.isVisible();

    const juce::ScopedLock sl(stateChangeLock);
    const juce::ScopedLock cl(clientLock);

    const int index = indexOf(&c);

    if (index >= 0)
        clients.getReference(index).nextState = shouldRun ? Client::running : Client::suspended;

    // Takes clientLock a second time on this thread, which works because juce::CriticalSection is
    // re-entrant.
    updateArea(c);
}

void GlContextHolder::unregisterOpenGlRenderer(juce::Component* client)
{
    removeClient(client, true);
}

void GlContextHolder::removeClient(juce::Component* client, bool callClosing)
{
    {
        const juce::ScopedLock sl(stateChangeLock);
        const juce::ScopedLock cl(clientLock);

        const int index = indexOf(client);

        if (index < 0)
            return;

        // This reference holds only while the locks do; the entry is looked up again below, as the
        // list may have changed during the wait.
        auto& c = clients.getReference(index);
        c.nextState = Client::suspended;

        // A deleted component's renderer part is already destroyed: never call it again.
        if (! callClosing)
            c.currentState = Client::suspended;
    }

    client->removeComponentListener(this);

    if (contextLive.load() && context.isAttached())
    {
        // Wait for one pass, so the client is neither being rendered nor still owed its closing
        // call when it goes away. The wait is bounded: JUCE drops queued work when it cannot
        // activate the context.
        auto done = std::make_shared<juce::WaitableEvent>();
        // The event is shared with the lambda, so a pass that runs after the wait has timed out
        // still signals a live object. Queued work runs between render passes on the OpenGL
        // thread, so a pass that had already copied this client's renderer is over by then.
        context.executeOnGLThread(
            [this, done](juce::OpenGLContext&)
            {
                runPass(false, false, false);
                done->signal();
            },
            false);
        done->wait(2000);
    }

    const juce::ScopedLock sl(stateChangeLock);
    const juce::ScopedLock cl(clientLock);

    const int index = indexOf(client);

    if (index >= 0)
        clients.remove(index);
}

int GlContextHolder::getNumClients() const
{
    const juce::ScopedLock cl(clientLock);
    return clients.size();
}

bool GlContextHolder::isClientRunning(juce::Component* client) const
{
    const juce::ScopedLock cl(clientLock);
    const int index = indexOf(client);
    return index >= 0 && clients.getReference(index).currentState == Client::running;
}

void GlContextHolder::newOpenGLContextCreated()
{
    // Set before the pass, so a removal from now on waits for the OpenGL thread.
    contextLive.store(true);
    runPass(true, false, false);
}

void GlContextHolder::openGLContextClosing()
{
    runPass(false, false, true);
    contextLive.store(false);
}

// Decides every client's change under the locks, then makes the created and render calls from
// local copies without them, so slow drawing does not block the message thread. Closing calls are
// made inside the locks, so a client's closing code must not wait for a thread that needs them.
void GlContextHolder::runPass(bool, bool isRendering, bool isClosing)
{
    struct RenderJob
    {
        juce::OpenGLRenderer* renderer = nullptr;
        juce::Rectangle<int> area;
    };

    juce::Array<juce::OpenGLRenderer*> toInitialise;
    juce::Array<RenderJob> toRender;

    {
        const juce::ScopedLock sl(stateChangeLock);
        const juce::ScopedLock cl(clientLock);

        for (auto& c : clients)
        {
            if (c.component == nullptr)
                continue;

            // A closing context suspends all clients but leaves nextState alone, so those that
            // still want to run are initialised again when a context is next created.
            const auto nextState = isClosing ? Client::suspended : c.nextState;

            // A client that starts in this pass is only initialised; its first rendering comes
            // with the next one.
            if (c.currentState == Client::suspended && nextState == Client::running)
                toInitialise.add(c.renderer);
            else if (c.currentState == Client::running && nextState == Client::running)
                toRender.add({ c.renderer, c.area });
            else if (c.currentState == Client::running && nextState == Client::suspended)
                c.renderer->openGLContextClosing();

            c.currentState = nextState;
        }
    }

    for (auto* r : toInitialise)
        r->newOpenGLContextCreated();

    if (! isRendering)
        return;

    // JUCE sets the viewport to the whole component before it calls the renderer: its height is
    // the parent's in pixels, read without touching the component on this thread.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double scale = context.getRenderingScale();
    const double scaledParentHeight = (double) viewport[3];

    for (const auto& job : toRender)
    {
        auto* r = job.renderer;
        // Floor and ceil widen the area to whole pixels, and y is flipped because OpenGL counts
        // from the bottom. At scale 1.5 an area at (10, 20) of 101 x 51 has right 166.5 and bottom
        // 106.5, so it covers 15 to 167 and 30 to 107; in a parent 600 pixels high, y is 600 - 107
        // = 493.
        const auto area = job.area.toDouble() * scale;
        const int left = (int) std::floor(area.getX());
        const int top = (int) std::floor(area.getY());
        const int right = (int) std::ceil(area.getRight());
        const int bottom = (int) std::ceil(area.getBottom());
        const int x = left, y = (int) scaledParentHeight - bottom, w = right - left, h = bottom - top;

        glViewport(x, y, w, h);

        // glClear ignores the viewport: limit it to the client's area.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        juce::OpenGLHelpers::clear(backgroundColour);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);

        r->renderOpenGL();
    }
}

TopLevelWindowWithOptionalOpenGL::~TopLevelWindowWithOptionalOpenGL()
{
    contextHolder.reset();
}

// Clients are not carried over from the old holder: they must register again. A null component
// just leaves OpenGL off.
void TopLevelWindowWithOptionalOpenGL::setOpenGLEnabled(juce::Component* componentToAttach)
{
    // The old context leaves the component before the new one attaches: a component carries
    // one context at a time.
    contextHolder.reset();

    if (componentToAttach != nullptr)
        contextHolder = std::make_unique<GlContextHolder>(*componentToAttach);
}

void TopLevelWindowWithOptionalOpenGL::detachOpenGL()
{
    // The holder itself stays, so getContextHolder() still returns it, with no clients.
    if (contextHolder != nullptr)
        contextHolder->detach();
}

TopLevelWindowWithOptionalOpenGL* TopLevelWindowWithOptionalOpenGL::findRoot(juce::Component* c)
{
    return c != nullptr ? c->findParentComponentOfClass<TopLevelWindowWithOptionalOpenGL>() : nullptr;
}

void TopLevelWindowWithOptionalOpenGL::registerOpenGLRenderer(juce::Component* c)
{
    if (auto* w = findRoot(c))
        if (auto* h = w->getContextHolder())
            h->registerOpenGlRenderer(c);
}

void TopLevelWindowWithOptionalOpenGL::unregisterOpenGLRenderer(juce::Component* c)
{
    // The window is found through the parents, so the component must still be inside it when this
    // is called.
    if (auto* w = findRoot(c))
        if (auto* h = w->getContextHolder())
            h->unregisterOpenGlRenderer(c);
}
} // namespace mivo
