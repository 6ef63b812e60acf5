# This area paints widgets and opens popup menus in real windows: run it inside a virtual X
# server. Without one the window tests fail, they never skip.
find_program(MIVO_XVFB_RUN xvfb-run)
if(MIVO_XVFB_RUN)
    set(MIVO_TEST_LAUNCHER ${MIVO_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
endif()
# A bare X server lacks the window-manager atoms that JUCE's windows need.
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/GuiTestSupport.cpp)
# Leaks inside the X libraries are not ours (see the toolkit's window tests); ours are still checked.
set(MIVO_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/lsan.supp")
# The sample export's round trip plays an expansion pack that the demo's tools build.
target_link_libraries(${target} PRIVATE mivo_expansion_tools)
