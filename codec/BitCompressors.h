#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace mlac::BitCompressors
{
/** Packs runs of 16-bit sample words with a fixed number of bits per value. Stateless. */
class Base
{
public:
    virtual ~Base() = default;

    /** The nominal width written into sub-block headers. */
    virtual int getBitWidth() const noexcept = 0;

    /** Packs n values into dest, which must hold getByteAmount (n) bytes. Bytes past the packed data are not touched. */
    virtual bool compress (juce::uint8* dest, const juce::int16* source, int n) const noexcept = 0;

    /** Unpacks n values into dest. */
    virtual bool decompress (juce::int16* dest, const juce::uint8* source, int n) const noexcept = 0;

    /** Payload bytes for n values: this, not the packed size, decides the payload length in a file. */
    virtual int getByteAmount (int n) const noexcept = 0;
};

struct SixteenBit final : Base
{
    int getBitWidth() const noexcept override { return 16; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return 2 * n; }
};

struct FourteenBit final : Base
{
    int getBitWidth() const noexcept override { return 14; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return 14 * n / 8 + 2 * (n % 8); }
};

struct TwelveBit final : Base
{
    int getBitWidth() const noexcept override { return 12; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return 6 * n / 4 + (n % 4); }
};

struct TenBit final : Base
{
    int getBitWidth() const noexcept override { return 10; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return 5 * n / 4 + 2 * (n % 8); }
};

struct EightBit final : Base
{
    int getBitWidth() const noexcept override { return 8; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return n; }
};

struct SixBit final : Base
{
    int getBitWidth() const noexcept override { return 6; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return 6 * n / 8 + 2 * (n % 8); }
};

struct FourBit final : Base
{
    int getBitWidth() const noexcept override { return 4; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return n / 2 + (n % 2); }
};

struct TwoBit final : Base
{
    int getBitWidth() const noexcept override { return 2; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return n / 4 + (n % 4 != 0 ? 1 : 0); }
};

struct OneBit final : Base
{
    int getBitWidth() const noexcept override { return 1; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
    int getByteAmount (int n) const noexcept override { return n / 8 + (n % 8 != 0 ? 1 : 0); }
};

struct ZeroBit final : Base
{
    int getBitWidth() const noexcept override { return 0; }
    bool compress (juce::uint8*, const juce::int16*, int) const noexcept override { return true; }
    bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override { return true; }
    int getByteAmount (int) const noexcept override { return 0; }
};

/** Width index (0 to 16) of the smallest packer that holds every one of the n values. */
int getMinBitWidth (const juce::int16* values, int n) noexcept;

/** The seventeen packers by width index. */
class Collection
{
public:
    static constexpr int numWidths = 17;

    Collection();

    /** The packer for a width index, null for an index outside 0..16. */
    const Base* getCompressor (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, numWidths) ? packers[(size_t) index].get() : nullptr;
    }

private:
    std::array<std::unique_ptr<Base>, numWidths> packers;
};
} // namespace mlac::BitCompressors
