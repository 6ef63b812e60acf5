# Installing the product where Linux hosts look for it, and its Debian package.
#
#   cmake --install build                 the installing user's install: the bundle into ~/.vst3,
#                                         the Standalone into ~/.local/bin (as root: /usr/local)
#   cmake --install build --prefix /usr   a system install: <prefix>/lib/vst3 and <prefix>/bin
#   cpack -G DEB (in build/)              the package: /usr/lib/vst3 and /usr/bin, with its
#                                         copyright file and change log under /usr/share/doc
#
# Only the bundle, the Standalone, its desktop entry and icon are installed: the plug-in carries its interface, images and
# fonts inside, and the engine's libraries are linked in.

# Without --prefix an install is the installing user's own, so a first `cmake --install` needs no
# root. "~/.local" stands for that user's ~/.local and is read when the install runs, not when the
# tree is configured: a tree configured by one user and installed by another (or through sudo)
# installs for the one installing. Root's own default is the system's /usr/local, where hosts scan
# for every user. (A build folder configured before this file existed holds CMake's own default,
# /usr/local, or the configuring user's home.)
set(MIVO_INSTALLING_USERS_PREFIX "~/.local")
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT
        OR (NOT DEFINED CACHE{MIVO_INSTALL_PREFIX_CHOSEN} AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
        OR (DEFINED ENV{HOME} AND CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}/.local"
            AND NOT DEFINED CACHE{MIVO_INSTALL_FOR_INSTALLING_USER}))
    # A string, not a path: CMake would turn a path's "~" into the configuring user's home.
    set(CMAKE_INSTALL_PREFIX "${MIVO_INSTALLING_USERS_PREFIX}" CACHE STRING
        "Install prefix (~/.local: the installing user's own)" FORCE)
endif()
set(MIVO_INSTALL_PREFIX_CHOSEN ON CACHE INTERNAL "")
set(MIVO_INSTALL_FOR_INSTALLING_USER ON CACHE INTERNAL "")
set(MIVO_STANDALONE_NAME orvandel-lumivex)

# Runs first in the install script. CMake writes its list of installed files into the build tree
# after copying everything, so an installing user who may not write there would get every file and
# then a failed install: refuse before copying anything instead, and say what to do.
install(CODE "
    if(CMAKE_INSTALL_COMPONENT)
        set(mivo_manifest \"${CMAKE_BINARY_DIR}/install_manifest_\${CMAKE_INSTALL_COMPONENT}.txt\")
    else()
        set(mivo_manifest \"${CMAKE_BINARY_DIR}/install_manifest.txt\")
    endif()
    if(EXISTS \"\${mivo_manifest}\")
        execute_process(COMMAND test -w \"\${mivo_manifest}\" RESULT_VARIABLE mivo_unwritable)
    else()
        execute_process(COMMAND test -w \"${CMAKE_BINARY_DIR}\" RESULT_VARIABLE mivo_unwritable)
    endif()
    if(mivo_unwritable)
        message(FATAL_ERROR \"Nothing was installed: you may not write to the build folder ${CMAKE_BINARY_DIR}, \"
            \"where the install lists the files it installs (\${mivo_manifest}). \"
            \"Install as the user who built it (for every user: sudo cmake --install ${CMAKE_BINARY_DIR}), \"
            \"or build your own tree and install from it: MIVO_BUILD_DIR=~/orvandel-lumivex-build scripts/install.sh\")
    endif()
" COMPONENT product)

# Runs next in the install script, so every rule below installs under the prefix chosen here.
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"${MIVO_INSTALLING_USERS_PREFIX}\")
        execute_process(COMMAND id -u OUTPUT_VARIABLE mivo_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(mivo_uid STREQUAL \"0\" OR NOT DEFINED ENV{HOME})
            set(CMAKE_INSTALL_PREFIX /usr/local)
        else()
            set(CMAKE_INSTALL_PREFIX \"\$ENV{HOME}/.local\")
        endif()
        message(STATUS \"Installing for \${CMAKE_INSTALL_PREFIX}\")
    endif()
" COMPONENT product)

# The VST3 folder is picked when the install runs, as the prefix can be given then: a host scans
# ~/.vst3 for the user and <prefix>/lib/vst3 for the system, never ~/.local/lib/vst3. An install
# into the installing user's ~/.local is that user's.
install(CODE "
    if(DEFINED ENV{HOME} AND CMAKE_INSTALL_PREFIX STREQUAL \"\$ENV{HOME}/.local\")
        set(mivo_vst3_dir \"\$ENV{HOME}/.vst3\")
    else()
        set(mivo_vst3_dir \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
    endif()
    file(INSTALL DESTINATION \"\${mivo_vst3_dir}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
        FILES \"$<GENEX_EVAL:${MIVO_PLUGIN_BUNDLE}>\")
" COMPONENT product)
install(PROGRAMS $<TARGET_FILE:${MIVO_PLUGIN_TARGET}_Standalone> DESTINATION bin
    RENAME ${MIVO_STANDALONE_NAME} COMPONENT product)
# The desktop's menu entry for the Standalone.
install(FILES ${PROJECT_SOURCE_DIR}/product/packaging/${MIVO_STANDALONE_NAME}.desktop
    DESTINATION share/applications COMPONENT product)
# Its icon, which the entry names: one drawing for every size a menu asks.
install(FILES ${PROJECT_SOURCE_DIR}/product/packaging/${MIVO_STANDALONE_NAME}.svg
    DESTINATION share/icons/hicolor/scalable/apps COMPONENT product)

# What Debian's tools expect of a package, in it alone: the copyright file and the change log,
# compressed as dh_installchangelogs leaves it (gzip -9n, no name or time inside).
set(mivo_doc_dir share/doc/${MIVO_STANDALONE_NAME})
set(mivo_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/product/packaging/changelog
    OUTPUT_FILE ${mivo_changelog} RESULT_VARIABLE mivo_gzip_result)
if(NOT mivo_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress product/packaging/changelog")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/product/packaging/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/product/packaging/copyright ${mivo_changelog}
    DESTINATION ${mivo_doc_dir} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT package EXCLUDE_FROM_ALL)
# The Standalone's manual page, compressed as dh_installman leaves it.
set(mivo_manpage ${CMAKE_BINARY_DIR}/packaging/${MIVO_STANDALONE_NAME}.1.gz)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/product/packaging/${MIVO_STANDALONE_NAME}.1
    OUTPUT_FILE ${mivo_manpage} RESULT_VARIABLE mivo_gzip_result)
if(NOT mivo_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress product/packaging/${MIVO_STANDALONE_NAME}.1")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/product/packaging/${MIVO_STANDALONE_NAME}.1)
install(FILES ${mivo_manpage} DESTINATION share/man/man1 PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT package EXCLUDE_FROM_ALL)
# What lintian reports and the package means to do, each with its reason in the file.
install(FILES ${PROJECT_SOURCE_DIR}/product/packaging/lintian-overrides DESTINATION share/lintian/overrides
    RENAME ${MIVO_STANDALONE_NAME} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT package EXCLUDE_FROM_ALL)

# `cmake --install` and cpack take what is built and build nothing (scripts/install.sh builds first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# Run-time dependencies as Debian package names. Linked libraries come from dpkg-shlibdeps; the
# libraries loaded on first use are named here: those without which the editor cannot draw
# (JUCE's X11 core, FreeType, PNG) are required, the rest only switch a feature off and are
# recommended.
set(MIVO_REQUIRED_LIBRARIES libX11.so.6 libXext.so.6 libfreetype.so.6 libpng16.so.16)
get_property(mivo_lazy GLOBAL PROPERTY MIVO_LAZY_LIBRARIES)
set(MIVO_RECOMMENDED_LIBRARIES ${mivo_lazy}
    # JUCE's optional X11 extensions, the web view and the downloads.
    libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2 libwebkit2gtk-4.0.so.37 libcurl.so.4)
list(REMOVE_ITEM MIVO_RECOMMENDED_LIBRARIES ${MIVO_REQUIRED_LIBRARIES})
list(REMOVE_DUPLICATES MIVO_RECOMMENDED_LIBRARIES)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvandel-lumivex)
set(CPACK_PACKAGE_VERSION ${MIVO_PRODUCT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvandel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${MIVO_PRODUCT_NAME}: sample-based instrument (VST3 and Standalone)")
# Lines of Debian's width (at most 80 characters).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Plays the sample maps of installed expansion packs on a streaming sampler,"
    "through nine swappable effect slots, a dynamics processor, a limiter and a"
    "master gain, with an image-based editor. The VST3 module is installed into"
    "/usr/lib/vst3, where hosts such as Ardour find it; the Standalone application"
    "is ${MIVO_STANDALONE_NAME}.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};product;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};package;/")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvandel <support@orvandel.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.orvandel.com")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Named as Debian packages when the package is built (cmake/DebianDependencies.cmake): asking dpkg
# is slow, and a configure run should not pay for it.
set(CPACK_MIVO_REQUIRED_LIBRARIES ${MIVO_REQUIRED_LIBRARIES})
set(CPACK_MIVO_RECOMMENDED_LIBRARIES ${MIVO_RECOMMENDED_LIBRARIES})
set(CPACK_MIVO_RECOMMENDED_PACKAGES fonts-lato)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/DebianDependencies.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# No strip: the bundle is linked as it should ship, and its startup order must stay as linked.
set(CPACK_STRIP_FILES FALSE)
include(CPack)
