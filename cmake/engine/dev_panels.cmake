# Development panels (tools/dev_panels/): editors that read outside text such as the clipboard
# and exist for interface developers only. A library beside the engine, linked by the tests
# and the fuzz targets, never by the plug-in.
file(GLOB MIVO_DEV_PANEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/dev_panels/*.cpp)
add_library(mivo_dev_panels STATIC ${MIVO_DEV_PANEL_SOURCES})
target_link_libraries(mivo_dev_panels PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,mivo_engine>")
target_compile_options(mivo_dev_panels PRIVATE -Wall -Wextra -Wno-unused-parameter)
