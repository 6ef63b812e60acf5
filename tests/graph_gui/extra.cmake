# The graph editor opens real windows.
include(${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/window_area.cmake)
