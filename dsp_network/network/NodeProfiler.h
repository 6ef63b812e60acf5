#pragma once

namespace scriptnode
{
class NodeBase;

/** Times one processing call of a node while its network profiles, and feeds the smoothed time
    (0.9 old + 0.1 new, in milliseconds) back to the node. Costs one flag read when off. */
class NodeProfiler
{
public:
    NodeProfiler (NodeBase* node, int numSamples) noexcept;
    ~NodeProfiler();

    NodeProfiler (const NodeProfiler&) = delete;
    NodeProfiler& operator= (const NodeProfiler&) = delete;

private:
    NodeBase* node;
    bool enabled;
    double* target = nullptr;
    double startTime = 0.0;
    int numSamples;
};

/** Marks a node as being moved for one scope, so listeners can tell a move from a removal. */
class MoveGuard
{
public:
    explicit MoveGuard (NodeBase* n) noexcept;
    ~MoveGuard();

    MoveGuard (const MoveGuard&) = delete;
    MoveGuard& operator= (const MoveGuard&) = delete;

private:
    NodeBase* node;
    bool previous;
};

/** True when the node or any node above it is being moved. */
bool isMovedWithParents (NodeBase* node);
} // namespace scriptnode
