#pragma once

// The plain C interface a project library exports, version 1. Shared by the host and by the
// libraries, so it holds nothing but C types.

#ifdef __cplusplus
extern "C"
{
#endif
/** What a library hands back for one node it initialised: its object and the calls on it. */
struct MivoProjectNodeCallbacks
{
    void* object;
    void (*prepare) (void* object, double sampleRate, int blockSize, int numChannels);
    void (*reset) (void* object);
    void (*process) (void* object, float** channels, int numChannels, int numSamples);
    void (*destroy) (void* object);
    int canBePolyphonic;
};

typedef int (*MivoGetDllVersion)();
typedef int (*MivoGetNumNodes)();
/** Copies at most size - 1 bytes of the id and answers the length of the id. */
typedef int (*MivoGetNodeId) (int index, char* buffer, int size);
/** Fills the callbacks (all set) and answers 1, or answers 0 and leaves them alone. */
typedef int (*MivoInitNode) (int index, int polyphonicIfPossible, struct MivoProjectNodeCallbacks* callbacks);
typedef int (*MivoGetNumDataObjects) (int index, int dataType);
typedef int (*MivoGetNodeFlag) (int index);
typedef int (*MivoGetNodeTag) (int index);
typedef void (*MivoGetError) (int* code, int* expected, int* actual);
typedef void (*MivoClearError)();
typedef int (*MivoIsExternalNode) (int index);
typedef void (*MivoSetHook) (int value);
#ifdef __cplusplus
}
#endif
