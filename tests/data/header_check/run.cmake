# The "header_check" test: builds the header check over a copy of this folder's tree, where
# lib/UsesTree.h uses a value tree but includes juce_core alone. The build must stop at that header
# (a batch after lib/Tree.h, which includes juce_data_structures, would let it pass), and pass once
# the header includes what it uses.
# Run as cmake -DMIVO_SOURCE_DIR=<root> -DMIVO_SCRATCH=<folder> -DMIVO_GENERATOR=<generator>
#   -DMIVO_MAKE_PROGRAM=<program> -DMIVO_CXX_COMPILER=<compiler> -DJUCE_MODULES_DIR=<folder> -P run.cmake
cmake_minimum_required(VERSION 3.24)

set(source ${MIVO_SCRATCH}/source)
set(build ${MIVO_SCRATCH}/build)
file(REMOVE_RECURSE ${MIVO_SCRATCH})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/ DESTINATION ${source} PATTERN run.cmake EXCLUDE)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${MIVO_GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MIVO_MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${MIVO_CXX_COMPILER}
        -DMIVO_CMAKE_DIR=${MIVO_SOURCE_DIR}/cmake -DJUCE_MODULES_DIR=${JUCE_MODULES_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The tree does not configure:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "A header that uses a JUCE module it does not include passed the check:\n${output}")
endif()
if(NOT output MATCHES "lib/UsesTree\\.h:[0-9]+:[0-9]+: error: [^\n]*ValueTree")
    message(FATAL_ERROR "The check failed, but not at the header that leaves out its include:\n${output}")
endif()

file(READ ${source}/lib/UsesTree.h text)
string(REPLACE "#include <juce_core/juce_core.h>" "#include <juce_data_structures/juce_data_structures.h>" text "${text}")
file(WRITE ${source}/lib/UsesTree.h "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Headers that include what they use fail the check:\n${output}")
endif()
message(STATUS "The check stops at a header that leaves out the JUCE module it uses")
