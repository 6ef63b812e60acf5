#pragma once

#include "dsp_network/core/NodeError.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/core/PolyHandler.h"
#include "dsp_network/core/ProcessData.h"
#include "toolkit/events/MivoEvent.h"

#include <memory>

namespace scriptnode
{
class NodeBase;

/** Zero-filled float storage a node sizes while it is prepared and uses while it processes. */
struct ScratchBuffer
{
    int capacity = 0;
    std::unique_ptr<float[]> data;
};

/** Shared checks of processing specifications; a mismatch is thrown as a node error. */
namespace SpecChecks
{
bool isEmpty (const PrepareSpecs& ps) noexcept;

/** Channels first, then sample rate, then block size; an empty side compares nothing. */
void checkSpecsMatch (const PrepareSpecs& expected, const PrepareSpecs& actual);

/** Throws the sample-rate kind when the rate differs from the node's network's prepared rate. */
void checkSampleRate (double sampleRate, NodeBase* node);

void checkNotFrameProcessing (const PrepareSpecs& ps);

/** Grows the buffer to block size x channels (it never shrinks); frame processing frees it. */
void prepareScratchBuffer (ScratchBuffer& b, const PrepareSpecs& ps);
} // namespace SpecChecks
} // namespace scriptnode
