# This area opens real windows and OpenGL contexts: run it inside a virtual X server.
# The tests skip themselves when no display is available.
find_program(MIVO_XVFB_RUN xvfb-run)
if(MIVO_XVFB_RUN)
    set(MIVO_TEST_LAUNCHER ${MIVO_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
endif()

# Leaks inside the X and GL libraries are not ours. The GL driver is unloaded before the leak
# check, so some of its allocations have no usable stack to suppress: leak checking is off for
# this area (the same code's leaks are checked in the headless areas); other errors still abort.
set(MIVO_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/${area}/lsan.supp;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
