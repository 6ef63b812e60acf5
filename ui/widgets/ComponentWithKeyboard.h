#pragma once

namespace mivo
{
/** Marks the panels that host a keyboard. */
class ComponentWithKeyboard
{
public:
    virtual ~ComponentWithKeyboard() = default;
};
} // namespace mivo
