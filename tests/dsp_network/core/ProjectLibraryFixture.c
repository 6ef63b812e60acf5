/* A project library with two nodes: "gain_half" halves the signal and can be polyphonic,
   "invert" flips it. It counts its live objects so that a test can see them released. */
#include "dsp_network/core/ProjectDllInterface.h"

#include <stdlib.h>
#include <string.h>

#ifndef MIVO_FIXTURE_VERSION
/* A build can set another version or leave out the hook below, which gives libraries that the host
   has to refuse. */
#define MIVO_FIXTURE_VERSION 1
#endif

/* Raised by mivo_initNode, lowered by fixtureDestroy, and reported to the host as the actual value
   of mivo_getError. */
static int liveObjects = 0;
static int lastHook = 0;

/* The host holds this only as a void pointer and passes it back as the first argument of each
   callback. */
struct FixtureNode
{
    float factor;
    int prepared;
};

static void fixturePrepare (void* object, double sampleRate, int blockSize, int numChannels)
{
    (void) sampleRate;
    (void) blockSize;
    (void) numChannels;
    ((struct FixtureNode*) object)->prepared = 1;
}

static void fixtureReset (void* object) { (void) object; }

static void fixtureProcess (void* object, float** channels, int numChannels, int numSamples)
{
    /* The factor is applied in place: 0.5 halves the samples, -1 flips their sign. */
    const float f = ((struct FixtureNode*) object)->factor;

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] *= f;
}

/* The object was allocated in this library, so it is freed here too; the host must not free it
   with its own allocator. */
static void fixtureDestroy (void* object)
{
    free (object);
    --liveObjects;
}

int mivo_getDllVersion (void) { return MIVO_FIXTURE_VERSION; }
int mivo_getNumNodes (void) { return 2; }

/* Returns the full length even if the text was cut, so a caller can tell that its buffer was too
   small: a size of 5 gives "gain" and returns 9. An unknown index gives an empty text and 0. */
int mivo_getNodeId (int index, char* buffer, int size)
{
    const char* id = index == 0 ? "gain_half" : index == 1 ? "invert" : "";
    const int length = (int) strlen (id);

    if (size > 0)
    {
        /* strncpy writes no closing zero when the id fills the space, so the next line sets it in
           any case. */
        strncpy (buffer, id, (size_t) (size - 1));
        buffer[size - 1] = 0;
    }

    return length;
}

/* Returns 1 and fills the callbacks, or returns 0 for an unknown index and leaves them untouched.
   After success the host owns the object until it calls destroy. */
int mivo_initNode (int index, int polyphonicIfPossible, struct MivoProjectNodeCallbacks* callbacks)
{
    (void) polyphonicIfPossible;

    if (index < 0 || index > 1)
        return 0;

    struct FixtureNode* n = (struct FixtureNode*) malloc (sizeof (struct FixtureNode));
    n->factor = index == 0 ? 0.5f : -1.0f;
    n->prepared = 0;
    ++liveObjects;

    callbacks->object = n;
    callbacks->prepare = fixturePrepare;
    callbacks->reset = fixtureReset;
    callbacks->process = fixtureProcess;
    callbacks->destroy = fixtureDestroy;
    /* Says what the node is able to do, whatever the host asked for. */
    callbacks->canBePolyphonic = index == 0;
    return 1;
}

int mivo_getNumDataObjects (int index, int dataType) { return index == 1 && dataType == 0 ? 1 : 0; }
int mivo_getNodeFlag (int index) { return index == 1; }
int mivo_getNodeTag (int index) { return 100 + index; }

/* Code and expected value are fixed marks that a test can recognise; the actual value is the live
   count. */
void mivo_getError (int* code, int* expected, int* actual)
{
    *code = 3;
    *expected = 2;
    *actual = liveObjects;
}

/* Leaves -1 in the hook value, so a clear can be told from a hook set to 0. */
void mivo_clearError (void) { lastHook = -1; }
int mivo_isExternalNode (int index) { return index == 0; }

#ifndef MIVO_FIXTURE_WITHOUT_HOOK
void mivo_setHook (int value) { lastHook = value; }
#endif

/* Not part of the interface: lets the test read what the host passed. */
int fixture_getLastHook (void) { return lastHook; }
int fixture_getLiveObjects (void) { return liveObjects; }
