# The system libraries that only some features need are called through stubs (cmake/LibraryStubs.cmake,
# toolkit/LibraryStubs.h) instead of linked: juce_opengl's OpenGL stack, juce_audio_devices' ALSA,
# juce_audio_formats' FLAC and Ogg Vorbis codecs, juce_graphics' and the pools' PNG and JPEG
# decoders and FreeType (a host that creates instances but shows no editor decodes no image and
# lays out no text), and the engine's Lottie, time-stretching, GIF and regular-expression libraries
# (their headers come from the parts that name them). The image libraries and FreeType stay on
# mivo_juce's link line for what links JUCE alone (the empty plug-in, the product-data tool): with
# the stubs in the engine, the linker (--as-needed) leaves them out of what links the engine.
include(${PROJECT_SOURCE_DIR}/cmake/LibraryStubs.cmake)
mivo_library_stubs(mivo_engine opengl libGL.so.1 "OpenGL")
mivo_library_stubs(mivo_engine alsa libasound.so.2 "ALSA")
mivo_library_stubs(mivo_engine flac libFLAC.so.12 "FLAC")
mivo_library_stubs(mivo_engine ogg libogg.so.0 "Ogg")
mivo_library_stubs(mivo_engine vorbis libvorbis.so.0 "Ogg Vorbis")
mivo_library_stubs(mivo_engine vorbisenc libvorbisenc.so.2 "the Ogg Vorbis encoder")
mivo_library_stubs(mivo_engine vorbisfile libvorbisfile.so.3 "Ogg Vorbis files")
mivo_library_stubs(mivo_engine rlottie librlottie.so.0-1 "Lottie animation")
mivo_library_stubs(mivo_engine rubberband librubberband.so.2 "Time-stretching")
mivo_library_stubs(mivo_engine gif libgif.so.7 "GIF decoding")
mivo_library_stubs(mivo_engine pcre2 libpcre2-8.so.0 "Regular expressions")
mivo_library_stubs(mivo_engine png libpng16.so.16 "PNG images")
mivo_library_stubs(mivo_engine jpeg libjpeg.so.62 "JPEG images")
mivo_library_stubs(mivo_engine freetype libfreetype.so.6 "FreeType")
