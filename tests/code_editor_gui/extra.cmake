# The code editor is driven in real windows, in the same locale as its headless tests.
include(${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/window_area.cmake)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/code_editor/CodeEditorLocale.cpp)
