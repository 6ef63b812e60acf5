# The product's embedded data: the module tree, the external files, the user presets and the
# image pool, packed into blocks 0-8 at build time and linked into the module in place.
#
# mivo_productdata (tools/productdata/) draws the images and packs the blocks from product/;
# it links only the engine's JUCE library (no window module) and zstd, so it can run before the
# engine is built.
file(GLOB MIVO_PRODUCTDATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/productdata/*.cpp)
add_executable(mivo_productdata ${MIVO_PRODUCTDATA_SOURCES})
target_include_directories(mivo_productdata PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mivo_productdata PRIVATE mivo_juce PkgConfig::ZSTD)
target_compile_options(mivo_productdata PRIVATE -Wall -Wextra -Wno-unused-parameter)

set(MIVO_PRODUCT_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/product)
file(GLOB MIVO_PRODUCT_FILES CONFIGURE_DEPENDS
    ${MIVO_PRODUCT_SOURCE_DIR}/*.xml
    ${MIVO_PRODUCT_SOURCE_DIR}/*.js
    ${MIVO_PRODUCT_SOURCE_DIR}/dictionaries/*.dict)

# mivo_embedded_blocks(<library> <output folder> [INTERFACE <script>])
# Packs product/ into a static library of blocks. With INTERFACE the packed folder is product/
# with that file as its Interface.js: a module that runs another interface script on the same
# module tree (the tests' bundles).
function(mivo_embedded_blocks library out_dir)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "INTERFACE" "")
    set(source ${out_dir}/EmbeddedDataBlocks.cpp)
    set(blocks "")
    foreach(index IN ITEMS 0 1 2 3 4 6 8)
        list(APPEND blocks ${out_dir}/block${index}.bin)
    endforeach()

    set(folder ${MIVO_PRODUCT_SOURCE_DIR})
    set(copy_steps "")
    set(inputs ${MIVO_PRODUCT_FILES})
    if(arg_INTERFACE)
        set(folder ${out_dir}/product)
        set(copy_steps
            COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
            COMMAND ${CMAKE_COMMAND} -E copy_directory ${MIVO_PRODUCT_SOURCE_DIR} ${folder}
            COMMAND ${CMAKE_COMMAND} -E copy ${arg_INTERFACE} ${folder}/Interface.js)
        list(APPEND inputs ${arg_INTERFACE})
    endif()

    add_custom_command(
        OUTPUT ${source} ${blocks}
        ${copy_steps}
        COMMAND mivo_productdata pack ${folder} ${out_dir}
        DEPENDS mivo_productdata ${inputs}
        COMMENT "Packing the embedded data of ${library}"
        VERBATIM)

    # The source includes the blocks with .incbin: recompile it whenever a block changes.
    set_source_files_properties(${source} PROPERTIES
        GENERATED TRUE
        OBJECT_DEPENDS "${blocks};${inputs}")
    add_library(${library} STATIC ${source})
endfunction()

mivo_embedded_blocks(mivo_product_blocks ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded)

# Every module and test links the product's blocks, unless its target names other blocks in
# MIVO_EMBEDDED_BLOCKS (set on the linking target before it is generated).
target_link_libraries(mivo_engine PUBLIC
    "$<IF:$<BOOL:$<TARGET_PROPERTY:MIVO_EMBEDDED_BLOCKS>>,$<TARGET_PROPERTY:MIVO_EMBEDDED_BLOCKS>,mivo_product_blocks>")
