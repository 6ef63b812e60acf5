// Input: mode byte, then a "hash.json" text as the documentation updater reads it. Bit 0 clear:
// the documentation server's answer to the hash request (bit 1 set: it came with status 404
// instead of 200, and must be refused); the hashes it gives are written into the cache folder's
// copy as the updater writes it, which must read back the same. Bit 0 set: the cache folder's
// own copy, read before it is compared with the server's; written back, it must read the same.

#include "FuzzSupport.h"

#include "ui/dialogs/docs/DocUpdater.h"

#include <cstdio>
#include <cstdlib>

namespace
{
bool same(const mivo::DocUpdater::CacheHashes& a, const mivo::DocUpdater::CacheHashes& b)
{
    return a.content == b.content && a.images == b.images;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    ScopedRunFolder run;
    const auto local = run.folder.getChildFile(DocUpdater::hashFileName);
    DocUpdater::CacheHashes hashes;

    if ((input.mode & 1) == 0)
    {
        const int status = (input.mode & 2) != 0 ? 404 : 200;
        const auto answer = DocUpdater::readServerHashes(toText(input.data, input.size), status);
        MIVO_FUZZ_CHECK(status == 200 || ! answer.has_value());

        if (! answer.has_value())
            return 0;

        hashes = *answer;
    }
    else
    {
        writeFile(local, input.data, input.size);
        hashes = DocUpdater::readLocalHashes(local);
    }

    // The copy the updater keeps holds the same hashes when it reads it again.
    MIVO_FUZZ_CHECK(local.replaceWithText(DocUpdater::writeHashes(hashes), false, false, "\n"));
    MIVO_FUZZ_CHECK(same(DocUpdater::readLocalHashes(local), hashes));

    // What it writes is an answer the server could have given.
    const auto again = DocUpdater::readServerHashes(DocUpdater::writeHashes(hashes), 200);
    MIVO_FUZZ_CHECK(again.has_value() && same(*again, hashes));
    return 0;
}
