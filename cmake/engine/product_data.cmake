# The product's embedded data: the module tree, the external files, the user presets and the
# image pool, packed into blocks 0-8 at build time and linked into the engine in place.
#
# mivo_productdata (tools/productdata/) draws the images and packs the blocks from product/;
# it links only the JUCE library and zstd, so it can run before the engine is built.
file(GLOB MIVO_PRODUCTDATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/productdata/*.cpp)
add_executable(mivo_productdata ${MIVO_PRODUCTDATA_SOURCES})
target_include_directories(mivo_productdata PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mivo_productdata PRIVATE mivo_juce PkgConfig::ZSTD)
target_compile_options(mivo_productdata PRIVATE -Wall -Wextra -Wno-unused-parameter)

set(MIVO_EMBEDDED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded)
set(MIVO_EMBEDDED_SOURCE ${MIVO_EMBEDDED_DIR}/EmbeddedDataBlocks.cpp)
set(MIVO_EMBEDDED_BLOCKS "")
foreach(index IN ITEMS 0 1 2 3 4 6 8)
    list(APPEND MIVO_EMBEDDED_BLOCKS ${MIVO_EMBEDDED_DIR}/block${index}.bin)
endforeach()

file(GLOB MIVO_PRODUCT_FILES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/product/*.xml
    ${CMAKE_CURRENT_SOURCE_DIR}/product/*.js
    ${CMAKE_CURRENT_SOURCE_DIR}/product/dictionaries/*.dict)

add_custom_command(
    OUTPUT ${MIVO_EMBEDDED_SOURCE} ${MIVO_EMBEDDED_BLOCKS}
    COMMAND mivo_productdata pack ${CMAKE_CURRENT_SOURCE_DIR}/product ${MIVO_EMBEDDED_DIR}
    DEPENDS mivo_productdata ${MIVO_PRODUCT_FILES}
    COMMENT "Packing the product's embedded data"
    VERBATIM)

# The source includes the blocks with .incbin: recompile it whenever a block changes.
set_source_files_properties(${MIVO_EMBEDDED_SOURCE} PROPERTIES
    GENERATED TRUE
    OBJECT_DEPENDS "${MIVO_EMBEDDED_BLOCKS};${MIVO_PRODUCT_FILES}")
target_sources(mivo_engine PRIVATE ${MIVO_EMBEDDED_SOURCE})
