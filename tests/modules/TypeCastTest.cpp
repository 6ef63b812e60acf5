/*
 * Compares castByType with dynamic_cast, which serves as the reference for both the address and
 * the null result. The small class hierarchy places a common root and two unrelated mixins in
 * different orders, behind padding of different sizes. One factory creates objects of all these
 * types, and the tests cast them repeatedly from root pointers, first on one thread and then on
 * four at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "modules/core/TypeCast.h"

using namespace mivo;

namespace
{
// The virtual destructor makes the type polymorphic, which dynamic_cast and typeid need here, and
// lets a unique_ptr to the root delete the derived objects correctly.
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

// With a mixin declared before the root, the root is not the first base, so a cast from it to
// CastMixinB has to move backwards in the usual layout.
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

// The sequence 0 to 11 becomes sizes 1 to 12, since size 0 would declare an empty array. That adds
// 24 types to the four plain ones, so two rounds give 56 objects.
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
    // Three passes: the first fills the slots, the later ones read them (and evict each other).
    for (int pass = 0; pass < 3; ++pass)
        for (const auto& o : objects)
            ASSERT_EQ(castByType<T>(o.get()), dynamic_cast<T*>(o.get()))
                << typeid(*o).name() << " to " << typeid(T).name() << ", pass " << pass;
}
} // namespace

TEST(TypeCast, FindsWhatDynamicCastFindsForEveryTypeAndTarget)
{
    const auto objects = makeCastObjects();

    expectCastAsDynamicCast<CastMixinA>(objects);
    expectCastAsDynamicCast<CastMixinB>(objects);
    expectCastAsDynamicCast<CastRootAndA>(objects);
    expectCastAsDynamicCast<CastBThenRootAndA>(objects);
    // Just two of the 56 objects have this type; the other padded sizes must give null.
    expectCastAsDynamicCast<CastPadded<3>>(objects);
    expectCastAsDynamicCast<CastRoot>(objects);

    // Some casts succeed at a distance and some fail, or the table above would prove little.
    CastRootAndA plain;
    CastBThenRootAndA shifted;
    // Converting to void pointers compares raw addresses; without that, a cast that wrongly
    // returned the root's own address could go unnoticed.
    EXPECT_NE(static_cast<void*>(castByType<CastMixinA>(static_cast<CastRoot*>(&shifted))), static_cast<void*>(static_cast<CastRoot*>(&shifted)));
    EXPECT_EQ(castByType<CastMixinB>(static_cast<CastRoot*>(&plain)), nullptr);
}

TEST(TypeCast, ConstObjectsAndNullStayWhatTheyAre)
{
    // A const object can be declared without an initialiser here because the data members of its
    // bases have default values.
    const CastBThenRootAndA object;
    const CastRoot* root = &object;

    EXPECT_EQ(castByType<const CastMixinA>(root), static_cast<const CastMixinA*>(&object));
    EXPECT_EQ(castByType<const CastMixinB>(root), static_cast<const CastMixinB*>(&object));
    EXPECT_EQ(castByType<CastMixinA>(static_cast<CastRoot*>(nullptr)), nullptr);
}

TEST(TypeCast, ThreadsKeepSlotsOfTheirOwn)
{
    const auto objects = makeCastObjects();
    std::vector<std::thread> threads;
    // Each thread writes just its own element, so the counters need no lock. They are read after
    // the joins, which also make the writes visible.
    std::vector<int> mismatches(4, 0);

    for (size_t t = 0; t < mismatches.size(); ++t)
    {
        // The index t is captured by value because the loop goes on changing it. It sets both
        // start and stride: thread 2 visits 2, 5, 8 and so on, modulo 56.
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 50; ++pass)
                for (size_t i = 0; i < objects.size(); ++i)
                {
                    // Each thread walks the objects in its own order.
                    const auto& o = objects[(i * (t + 1) + t) % objects.size()];

                    if (castByType<CastMixinA>(o.get()) != dynamic_cast<CastMixinA*>(o.get())
                        || castByType<CastMixinB>(o.get()) != dynamic_cast<CastMixinB*>(o.get()))
                        ++mismatches[t];
                }
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
