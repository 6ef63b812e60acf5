# The library stubs' tests: stubs for a small library of their own, loaded by its path (the target
# does not link it; two tables, so that each test makes its own first call), for the same library
# with a function it lacks, and for one that is not there.
add_library(mivo_stub_probe MODULE ${CMAKE_CURRENT_SOURCE_DIR}/${area}/stubs/StubProbeLibrary.c)
set_target_properties(mivo_stub_probe PROPERTIES
    PREFIX "" OUTPUT_NAME libmivo_stub_probe
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stub_probe)
add_dependencies(${target} mivo_stub_probe)

set(mivo_stub_probe_file ${CMAKE_CURRENT_BINARY_DIR}/stub_probe/libmivo_stub_probe.so)
mivo_library_stubs(${target} probe ${mivo_stub_probe_file} "The probe"
    SYMBOLS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/stubs/probe.symbols)
mivo_library_stubs(${target} threads ${mivo_stub_probe_file} "The threads' probe"
    SYMBOLS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/stubs/threads.symbols)
mivo_library_stubs(${target} lacking ${mivo_stub_probe_file} "The lacking probe"
    SYMBOLS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/stubs/lacking.symbols)
mivo_library_stubs(${target} absent libmivo-absent.so.0 "The absent feature"
    SYMBOLS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/stubs/absent.symbols)
