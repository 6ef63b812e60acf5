# JUCE's FLAC reader shifts negative samples left (well defined since C++20, flagged by UBSan in C++17).
# The archive extraction decodes FLAC, so keep that check out of the JUCE library in sanitizer builds.
if(MIVO_SANITIZE OR MIVO_FUZZ)
    target_compile_options(mivo_juce_modules PRIVATE -fno-sanitize=shift)
endif()
