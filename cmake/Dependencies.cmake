# System libraries: JUCE is built against the system's codecs and image libraries.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(JUCE CONFIG REQUIRED)

pkg_check_modules(MIVO_SYSLIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
# The codecs' headers only: JUCE calls them through stubs that load the libraries when a FLAC or
# Ogg Vorbis file is first read or written (cmake/LibraryStubs.cmake).
pkg_check_modules(MIVO_CODECS REQUIRED flac vorbis vorbisenc vorbisfile ogg)
# libcurl's headers only: JUCE and the HTTP stream load the library on their first download, so
# a host that never downloads does not pay for it and its TLS stack.
pkg_check_modules(MIVO_CURL REQUIRED libcurl)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# Header-only queues from Debian packages.
find_path(CONCURRENTQUEUE_INCLUDE_DIR concurrentqueue/concurrentqueue.h REQUIRED)
find_path(READERWRITERQUEUE_INCLUDE_DIR readerwriterqueue/readerwriterqueue.h REQUIRED)
