# This area opens real windows and OpenGL contexts: run it inside a virtual X server.
# The tests skip themselves when no display is available.
find_program(MIVO_XVFB_RUN xvfb-run)
if(MIVO_XVFB_RUN)
    set_tests_properties(${area} PROPERTIES DISABLED TRUE)
    add_test(NAME ${area}_xvfb
        COMMAND ${MIVO_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${target}> --gtest_color=no)
    set_tests_properties(${area}_xvfb PROPERTIES TIMEOUT 900)
    set(MIVO_GUI_TEST_NAME ${area}_xvfb)
else()
    set(MIVO_GUI_TEST_NAME ${area})
endif()

# Leaks inside the X and GL libraries are not ours. The GL driver is unloaded before the leak
# check, so some of its allocations have no usable stack to suppress: leak checking is off for
# this area (the same code's leaks are checked in the headless areas); other errors still abort.
set_tests_properties(${MIVO_GUI_TEST_NAME} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/${area}/lsan.supp;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
