# A test area that opens real windows: run inside a virtual X server, with the window-manager
# atoms a bare server lacks (shared with the toolkit's window tests).
find_program(MIVO_XVFB_RUN xvfb-run)
if(MIVO_XVFB_RUN)
    set(MIVO_TEST_LAUNCHER ${MIVO_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
endif()
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/GuiTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/GlDriverPin.cpp)
# Leaks are checked as in every area; lsan.supp names the few inside the X, GL and GTK libraries.
set(MIVO_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/toolkit_gui/lsan.supp")
