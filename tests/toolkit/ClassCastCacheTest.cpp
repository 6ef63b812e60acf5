#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "toolkit/ClassCastCache.h"

using namespace mivo;

namespace
{
struct CastRoot
{
    virtual ~CastRoot() = default;
    int root = 0;
};

struct CastMixinA
{
    virtual ~CastMixinA() = default;
    int a = 1;
};

struct CastMixinB
{
    virtual ~CastMixinB() = default;
    double b = 2.0;
};

// Bases of different sizes in front of CastRoot and the mixins, so each type has its own distances.
template <int N>
struct CastPadding
{
    virtual ~CastPadding() = default;
    char bytes[N * 8] = {};
};

struct CastOnlyRoot : CastRoot
{
};

struct CastRootAndA : CastRoot, CastMixinA
{
};

struct CastBThenRootAndA : CastMixinB, CastRoot, CastMixinA
{
};

struct CastRootThenB : CastRoot, CastMixinB
{
};

template <int N>
struct CastPadded : CastPadding<N>, CastRoot, CastMixinA
{
};

template <int N>
struct CastPaddedB : CastPadding<N>, CastMixinB, CastRoot
{
};

template <int... Ns>
void addCastPadded(std::vector<std::unique_ptr<CastRoot>>& objects, std::integer_sequence<int, Ns...>)
{
    (objects.push_back(std::make_unique<CastPadded<Ns + 1>>()), ...);
    (objects.push_back(std::make_unique<CastPaddedB<Ns + 1>>()), ...);
}

/** More types than the cast remembers, each twice, in an order that revisits them. */
std::vector<std::unique_ptr<CastRoot>> makeCastObjects()
{
    std::vector<std::unique_ptr<CastRoot>> objects;

    for (int round = 0; round < 2; ++round)
    {
        objects.push_back(std::make_unique<CastOnlyRoot>());
        objects.push_back(std::make_unique<CastRootAndA>());
        objects.push_back(std::make_unique<CastBThenRootAndA>());
        objects.push_back(std::make_unique<CastRootThenB>());
        addCastPadded(objects, std::make_integer_sequence<int, 12>());
    }

    return objects;
}

template <class T>
void expectCastAsDynamicCast(const std::vector<std::unique_ptr<CastRoot>>& objects)
{
    // Three passes: the first fills the table, the later ones read it (and replace each other's entries).
    for (int pass = 0; pass < 3; ++pass)
        for (const auto& o : objects)
            ASSERT_EQ(castRemembered<T>(o.get()), dynamic_cast<T*>(o.get()))
                << typeid(*o).name() << " to " << typeid(T).name() << ", pass " << pass;
}
} // namespace

TEST(ClassCastCache, FindsWhatDynamicCastFindsForEveryTypeAndTarget)
{
    const auto objects = makeCastObjects();

    expectCastAsDynamicCast<CastMixinA>(objects);
    expectCastAsDynamicCast<CastMixinB>(objects);
    expectCastAsDynamicCast<CastRootAndA>(objects);
    expectCastAsDynamicCast<CastBThenRootAndA>(objects);
    expectCastAsDynamicCast<CastPadded<3>>(objects);
    expectCastAsDynamicCast<CastRoot>(objects);

    // Some casts succeed at a distance and some fail, or the table above would prove little.
    CastRootAndA plain;
    CastBThenRootAndA shifted;
    EXPECT_NE(static_cast<void*>(castRemembered<CastMixinA>(static_cast<CastRoot*>(&shifted))), static_cast<void*>(static_cast<CastRoot*>(&shifted)));
    EXPECT_EQ(castRemembered<CastMixinB>(static_cast<CastRoot*>(&plain)), nullptr);
}

TEST(ClassCastCache, ConstObjectsAndNullStayWhatTheyAre)
{
    const CastBThenRootAndA object;
    const CastRoot* root = &object;

    EXPECT_EQ(castRemembered<const CastMixinA>(root), static_cast<const CastMixinA*>(&object));
    EXPECT_EQ(castRemembered<const CastMixinB>(root), static_cast<const CastMixinB*>(&object));
    EXPECT_EQ(castRemembered<CastMixinA>(static_cast<CastRoot*>(nullptr)), nullptr);
}

TEST(ClassCastCache, ThreadsWalkingInTheirOwnOrderGetWhatDynamicCastGives)
{
    const auto objects = makeCastObjects();
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);

    for (size_t t = 0; t < mismatches.size(); ++t)
    {
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 50; ++pass)
                for (size_t i = 0; i < objects.size(); ++i)
                {
                    // Each thread walks the objects in its own order.
                    const auto& o = objects[(i * (t + 1) + t) % objects.size()];

                    if (castRemembered<CastMixinA>(o.get()) != dynamic_cast<CastMixinA*>(o.get())
                        || castRemembered<CastMixinB>(o.get()) != dynamic_cast<CastMixinB*>(o.get()))
                        ++mismatches[t];
                }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

//==============================================================================
namespace classcast
{
struct Counted : public juce::ReferenceCountedObject
{
    virtual ~Counted() = default;
};

struct Face
{
    virtual ~Face() = default;
    int face = 1;
};

struct Other
{
    virtual ~Other() = default;
    char padding[40] {};
};

struct Plain : public Counted
{
};

struct WithFace : public Counted, public Face
{
};

// The face lies behind another base: the cast lands away from the object it starts from.
struct FaceBehind : public Other, public Counted, public Face
{
};

struct Derived : public WithFace
{
    double more = 0.0;
};

// A class with two counted parts: each one is a base to start from, with its own distance.
struct TwoCounted : public Counted, public Other
{
    struct Second : public juce::ReferenceCountedObject
    {
    } second;
};

// Parts far apart, beyond what one entry holds: cast every time, still right.
struct FarFace : public Counted
{
    char large[4096] {};
};

struct FaceFarBehind : public FarFace, public Face
{
};

struct LargeFirst
{
    virtual ~LargeFirst() = default;
    char large[4096] {};
};

struct CountedFarInside : public LargeFirst, public Counted, public Face
{
};
} // namespace classcast

TEST(ClassCastCache, GivesWhatDynamicCastGivesForEveryClassAndBase)
{
    using namespace classcast;

    Plain plain;
    WithFace withFace;
    FaceBehind behind;
    Derived derived;
    TwoCounted two;
    CountedFarInside farInside;
    FaceFarBehind farBehind;

    std::vector<Counted*> objects { &plain, &withFace, &behind, &derived, &two, &farInside, &farBehind };

    // Asked several times and in turn: the first asks cast, the later ones read the entries.
    for (int round = 0; round < 3; ++round)
    {
        for (auto* o : objects)
        {
            SCOPED_TRACE(typeid(*o).name());
            EXPECT_EQ((mivo::castRemembered<Face>(o)), dynamic_cast<Face*>(o));
            EXPECT_EQ((mivo::castRemembered<WithFace>(o)), dynamic_cast<WithFace*>(o));
            EXPECT_EQ((mivo::castRemembered<Derived>(o)), dynamic_cast<Derived*>(o));
            EXPECT_EQ((mivo::castRemembered<Other>(o)), dynamic_cast<Other*>(o));
            EXPECT_EQ((mivo::castRemembered<const Face>(static_cast<const Counted*>(o))), dynamic_cast<const Face*>(o));
        }
    }

    // Two objects of one class: the remembered distance lands on each one's own part.
    FaceBehind another;
    EXPECT_EQ(mivo::castRemembered<Face>(static_cast<Counted*>(&another)), static_cast<Face*>(&another));
    EXPECT_EQ(mivo::castRemembered<Face>(static_cast<Counted*>(&behind)), static_cast<Face*>(&behind));
    EXPECT_EQ(mivo::castRemembered<Face>((Counted*) nullptr), nullptr);
}

TEST(ClassCastCache, AClassSeenThroughItsOtherBaseIsToldApart)
{
    using namespace classcast;

    TwoCounted two;
    juce::ReferenceCountedObject* first = &two;
    juce::ReferenceCountedObject* second = &two.second;

    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(mivo::castRemembered<Other>(first), static_cast<Other*>(&two));
        EXPECT_EQ(mivo::castRemembered<Other>(second), nullptr);
        EXPECT_EQ(mivo::castRemembered<TwoCounted>(first), &two);
        EXPECT_EQ(mivo::castRemembered<TwoCounted>(second), nullptr);
    }
}

TEST(ClassCastCache, ThreadsCastingAtOnceAlwaysGetTheRightPart)
{
    using namespace classcast;

    FaceBehind behind;
    WithFace withFace;
    Plain plain;
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                wrong += mivo::castRemembered<Face>(static_cast<Counted*>(&behind)) != static_cast<Face*>(&behind);
                wrong += mivo::castRemembered<Face>(static_cast<Counted*>(&withFace)) != static_cast<Face*>(&withFace);
                wrong += mivo::castRemembered<Face>(static_cast<Counted*>(&plain)) != nullptr;
            }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(wrong.load(), 0);
}
