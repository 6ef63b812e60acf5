# JUCE's FLAC reader shifts negative samples left (well defined since C++20, flagged by UBSan in C++17).
# The archive extraction decodes FLAC, so keep that check out of the JUCE library in sanitizer builds.
if(MIVO_SANITIZE OR MIVO_FUZZ)
    foreach(objects IN LISTS MIVO_JUCE_OBJECT_LIBRARIES)
        target_compile_options(${objects} PRIVATE -fno-sanitize=shift)
    endforeach()
endif()
