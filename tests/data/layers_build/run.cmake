# The "layers_build" test: builds a scratch copy of the checked folders (cmake/Layers.cmake) with a
# stand-in for the engine, then gives the first header of the bottom layer an include of the
# interface. The next build must stop with the layer check's message before the stand-in compiles,
# and build again once the include is gone.
# Run as cmake -DMIVO_SOURCE_DIR=<root> -DMIVO_SCRATCH=<folder> -DMIVO_GENERATOR=<generator>
#   -DMIVO_MAKE_PROGRAM=<program> -DMIVO_CXX_COMPILER=<compiler> -P run.cmake
cmake_minimum_required(VERSION 3.24)
include(${MIVO_SOURCE_DIR}/cmake/Layers.cmake)

set(source ${MIVO_SCRATCH}/source)
set(build ${MIVO_SCRATCH}/build)
file(REMOVE_RECURSE ${MIVO_SCRATCH})
file(COPY ${CMAKE_CURRENT_LIST_DIR}/ DESTINATION ${source} PATTERN run.cmake EXCLUDE)
mivo_layer_sources(sources ${MIVO_SOURCE_DIR})
foreach(file IN LISTS sources)
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND dirs_${dir} ${MIVO_SOURCE_DIR}/${file})
    list(APPEND dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES dirs)
foreach(dir IN LISTS dirs)
    file(COPY ${dirs_${dir}} DESTINATION ${source}/${dir})
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${MIVO_GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MIVO_MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${MIVO_CXX_COMPILER}
        -DMIVO_CMAKE_DIR=${MIVO_SOURCE_DIR}/cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "The copy does not configure:\n${output}")
endif()

function(build_copy expect_success)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expect_success AND NOT result EQUAL 0)
        message(FATAL_ERROR "The copy of the tree does not build:\n${output}")
    elseif(NOT expect_success AND result EQUAL 0)
        message(FATAL_ERROR "The build went on past an include that runs up:\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

build_copy(TRUE)
if(NOT output MATCHES "The includes keep the layer order")
    message(FATAL_ERROR "The build did not check the layer order:\n${output}")
endif()

list(GET MIVO_LAYERS 0 bottom)
string(REPLACE " " ";" bottom "${bottom}")
list(GET bottom 0 bottom)
file(GLOB_RECURSE victims RELATIVE ${source} ${source}/${bottom}/*.h)
file(GLOB_RECURSE widgets RELATIVE ${source} ${source}/ui/*.h)
list(SORT victims)
list(SORT widgets)
list(GET victims 0 victim)
list(GET widgets 0 widget)
file(READ ${source}/${victim} text)
file(APPEND ${source}/${victim} "#include \"${widget}\"\n")
file(TOUCH ${source}/stand_in/Engine.cpp)
build_copy(FALSE)
string(REGEX REPLACE "[][.+*?()^$|\\]" "\\\\\\0" pattern "${victim}: \"${widget}\" runs up from ${bottom} to gui")
if(NOT output MATCHES "1 includes break the layer order:[ \n]*${pattern}")
    message(FATAL_ERROR "The build stopped without the layer check's message:\n${output}")
endif()
if(output MATCHES "Engine\\.cpp")
    message(FATAL_ERROR "The stand-in compiled before the layer check stopped the build:\n${output}")
endif()

file(WRITE ${source}/${victim} "${text}")
build_copy(TRUE)
message(STATUS "${victim} including ${widget} stopped the build with the layer check's message")
