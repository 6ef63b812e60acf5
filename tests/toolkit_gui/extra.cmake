# This area opens real windows and OpenGL contexts: run it inside a virtual X server.
# The tests skip themselves when no display is available.
find_program(MIVO_XVFB_RUN xvfb-run)
if(MIVO_XVFB_RUN)
    set(MIVO_TEST_LAUNCHER ${MIVO_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
endif()

# Leaks are checked as in every area; lsan.supp names the few inside the X, GL and GTK libraries.
set(MIVO_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/${area}/lsan.supp")
