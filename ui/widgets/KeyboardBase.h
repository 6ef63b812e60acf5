#pragma once

namespace mivo
{
/** What a keyboard panel configures on the keyboard it shows, whichever kind it is. The
    settings an MPE keyboard has no use for answer neutrally and change nothing. */
class KeyboardBase
{
public:
    virtual ~KeyboardBase() = default;

    virtual bool isMpeKeyboard() const = 0;
    virtual void setLowestVisibleKey(int lowestNote) = 0;
    virtual float getKeyWidth() const = 0;
    virtual bool showsOctaveNumber() const = 0;
    virtual int getLowKey() const = 0;
    virtual int getHiKey() const = 0;

    virtual bool hasCustomGraphics() const { return false; }
    virtual float getBlackKeyRatio() const { return 0.7f; }
    virtual bool isToggleMode() const { return false; }
    virtual int getMidiChannel() const { return 1; }

    virtual void setCustomGraphics(bool /*shouldUseCustomGraphics*/) {}
    virtual void setKeyRange(int /*lowKey*/, int /*hiKey*/) {}
    virtual void setKeyWidth(float /*newKeyWidth*/) {}
    virtual void setDisplayOctaveNumber(bool /*shouldDisplay*/) {}
    virtual void setBlackKeyRatio(float /*ratio*/) {}
    virtual void setToggleMode(bool /*shouldBeToggleMode*/) {}
    virtual void setMidiChannel(int /*channel*/) {}
    virtual void setVectorGraphics(bool /*useVectorGraphics*/, bool /*useFlatStyle*/) {}
    virtual bool isFlatStyle() const { return false; }
};
} // namespace mivo
