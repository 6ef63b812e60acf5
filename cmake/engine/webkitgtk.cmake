# WebKitGTK shows the script web views. Only the one source that wraps it sees GTK's headers:
# they bring Xlib macros that clash with JUCE names, so it also compiles outside the unity batches.
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-3.0)
target_link_libraries(mivo_engine PRIVATE $<LINK_ONLY:PkgConfig::WEBKITGTK>)
# -pthread would only define _REENTRANT, which makes GCC refuse the engine's precompiled header.
set(MIVO_WEBKITGTK_OPTIONS ${WEBKITGTK_CFLAGS_OTHER})
list(REMOVE_ITEM MIVO_WEBKITGTK_OPTIONS -pthread)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/scripting/view/webview/GtkWebView.cpp
    PROPERTIES
        SKIP_UNITY_BUILD_INCLUSION ON
        INCLUDE_DIRECTORIES "${WEBKITGTK_INCLUDE_DIRS}"
        COMPILE_OPTIONS "${MIVO_WEBKITGTK_OPTIONS}")
