# WebKitGTK shows the script web views. Only the one source that wraps it sees GTK's headers:
# they bring Xlib macros that clash with JUCE names, so it also compiles outside the unity batches.
# Nothing links it: the view loads the library by its soname when the first web view is asked
# for, so a host pays for WebKitGTK and GTK only when a script shows a page.
pkg_check_modules(WEBKITGTK REQUIRED webkit2gtk-4.0 gtk+-3.0)

set(MIVO_WEBKITGTK_SONAME "libwebkit2gtk-4.0.so.37")
find_library(MIVO_WEBKITGTK_FILE NAMES webkit2gtk-4.0 HINTS ${WEBKITGTK_LIBRARY_DIRS})
if(MIVO_WEBKITGTK_FILE AND CMAKE_OBJDUMP)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${MIVO_WEBKITGTK_FILE}
        OUTPUT_VARIABLE mivo_webkitgtk_headers ERROR_QUIET)
    if(mivo_webkitgtk_headers MATCHES "SONAME +([^\n ]+)")
        set(MIVO_WEBKITGTK_SONAME ${CMAKE_MATCH_1})
    endif()
endif()

# -pthread would only define _REENTRANT, which makes GCC refuse the engine's precompiled header.
set(MIVO_WEBKITGTK_OPTIONS ${WEBKITGTK_CFLAGS_OTHER})
list(REMOVE_ITEM MIVO_WEBKITGTK_OPTIONS -pthread)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/scripting/view/webview/GtkWebView.cpp
    PROPERTIES
        SKIP_UNITY_BUILD_INCLUSION ON
        INCLUDE_DIRECTORIES "${WEBKITGTK_INCLUDE_DIRS}"
        COMPILE_OPTIONS "${MIVO_WEBKITGTK_OPTIONS}"
        COMPILE_DEFINITIONS "MIVO_WEBKITGTK_LIBRARY=\"${MIVO_WEBKITGTK_SONAME}\"")
