# Embeds the engine's four built-in font files as constant data.
#
# The files come from Debian font packages at build time (fonts-lato for the
# sans-serif family, fonts-dejavu-core for the monospace family); nothing is
# downloaded and no font binary lives in the repository.
#
# This file has two roles: included by Engine.cmake it sets up the generation
# step; run with `cmake -P` it is the generator that writes the .cpp.

if(CMAKE_SCRIPT_MODE_FILE)
    # Generator mode: OUTPUT, NAMES and FILES (both '|'-separated, same order).
    string(REPLACE "|" ";" NAMES "${NAMES}")
    string(REPLACE "|" ";" FILES "${FILES}")
    set(content "// Generated at build time from Debian font packages. Do not edit.\n")
    string(APPEND content "#include \"toolkit/fonts/EmbeddedFontData.h\"\n\nnamespace mivo::EmbeddedFontData\n{\n")
    list(LENGTH NAMES count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        list(GET NAMES ${index} name)
        list(GET FILES ${index} path)
        file(SIZE "${path}" size)
        file(READ "${path}" hex HEX)
        # 64 bytes per literal line, every byte as a hex escape so that no escape
        # can run into the character after it.
        string(REPEAT "[0-9a-f]" 128 line_pattern)
        string(REGEX REPLACE "(${line_pattern})" "\\1\n" escaped "${hex}")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${escaped}")
        string(REPLACE "\n" "\"\n\"" escaped "${escaped}")
        string(APPEND content "// ${path}\nalignas(16) const char ${name}[] =\n\"${escaped}\";\n")
        string(APPEND content "const int ${name}Size = ${size};\n\n")
    endforeach()
    string(APPEND content "} // namespace mivo::EmbeddedFontData\n")
    file(WRITE "${OUTPUT}.tmp" "${content}")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
    return()
endif()

set(MIVO_FONT_SEARCH_PATHS
    /usr/share/fonts/truetype/lato
    /usr/share/fonts/truetype/dejavu
    /usr/share/fonts/truetype
    /usr/share/fonts)

# Handle name, then file name, in the order the handles are created.
set(MIVO_EMBEDDED_FONTS
    sansBold    Lato-Bold.ttf
    sansRegular Lato-Regular.ttf
    monoRegular DejaVuSansMono.ttf
    monoBold    DejaVuSansMono-Bold.ttf)

set(mivo_font_names "")
set(mivo_font_files "")
list(LENGTH MIVO_EMBEDDED_FONTS mivo_font_count)
math(EXPR mivo_font_last "${mivo_font_count} - 1")
foreach(index RANGE 0 ${mivo_font_last} 2)
    math(EXPR file_index "${index} + 1")
    list(GET MIVO_EMBEDDED_FONTS ${index} font_name)
    list(GET MIVO_EMBEDDED_FONTS ${file_index} font_file)
    find_file(MIVO_FONT_${font_name} ${font_file} PATHS ${MIVO_FONT_SEARCH_PATHS} NO_DEFAULT_PATH)
    if(NOT MIVO_FONT_${font_name})
        message(FATAL_ERROR "Font file ${font_file} not found: install fonts-lato and fonts-dejavu-core")
    endif()
    list(APPEND mivo_font_names ${font_name})
    list(APPEND mivo_font_files ${MIVO_FONT_${font_name}})
endforeach()

set(MIVO_FONT_DATA_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/EmbeddedFontData.cpp)
string(REPLACE ";" "|" mivo_font_names_arg "${mivo_font_names}")
string(REPLACE ";" "|" mivo_font_files_arg "${mivo_font_files}")
add_custom_command(
    OUTPUT ${MIVO_FONT_DATA_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${MIVO_FONT_DATA_CPP}
            "-DNAMES=${mivo_font_names_arg}" "-DFILES=${mivo_font_files_arg}"
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${mivo_font_files} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding built-in fonts"
    VERBATIM)
target_sources(mivo_engine PRIVATE ${MIVO_FONT_DATA_CPP})
