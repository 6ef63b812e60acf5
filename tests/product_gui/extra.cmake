# The product's editor in the test host: real windows, and the host, the bundle and the demo
# expansion's tools as for the integration tests.
include(${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/window_area.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/integration/extra.cmake)
