# The layers of the tree, written once: the engine and interface libraries are built from these
# folders (cmake/Engine.cmake), and the build and the "layers" test check every include against
# them (cmake/CheckLayers.cmake). A folder includes from its own layer and the layers below it; an
# include that runs up is allowed only where it is listed below, with its reason.

# Bottom up; folders on one line form one layer.
set(MIVO_LAYERS
    "toolkit"
    "codec presets"
    "controller modules pools"
    "dsp_network sampler"
    "scripting networks markdown"
    "gui code_editor"
    "frontend"
    "tools bench fuzz tests product")

# What the engine library is built from; the layers up to and including the one of these folders
# are the engine, and they include no JUCE module that draws windows or hosts processors.
set(MIVO_ENGINE_FOLDERS
    toolkit codec presets controller pools modules sampler dsp_network networks scripting markdown)
set(MIVO_ENGINE_FORBIDDEN_JUCE "juce_(gui_basics|gui_extra|opengl|audio_processors|audio_utils)")

# The interface library: these folders, and the interface parts inside engine folders (their
# editor/ and view/ sub-folders and the documentation's renderer, elements and browser), which
# form the "gui" layer with ui/. The code editor shares that layer: the script, JSON and
# documentation editors of ui/ embed it, and it draws with ui's widgets.
set(MIVO_GUI_FOLDERS ui code_editor frontend)
set(MIVO_GUI_SUBFOLDERS "(^|/)editor/|^scripting/view/|^markdown/(browser|rendering|elements)/")

# Includes that run up a layer: "from -> to: reason".
set(MIVO_LAYER_EXCEPTIONS
    "controller -> markdown: the controller owns the product's documentation database"
    "modules -> dsp_network: the analyser and convolution effects and the product's swappable slots run the node graph's nodes"
    "modules -> networks: the swappable slots make the product's compiled networks through their factory"
    "dsp_network -> scripting: a network, its nodes, connections and parameters are objects of the script API")

# The files whose includes keep the order, relative to root: the engine's and the interface's
# folders, and the engine's test areas, which also may not include the interface.
function(mivo_layer_sources out root)
    set(patterns "")
    foreach(folder IN LISTS MIVO_ENGINE_FOLDERS MIVO_GUI_FOLDERS)
        list(APPEND patterns ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    endforeach()
    foreach(folder IN LISTS MIVO_ENGINE_FOLDERS)
        list(APPEND patterns ${root}/tests/${folder}/*.h ${root}/tests/${folder}/*.cpp)
    endforeach()
    if(CMAKE_SCRIPT_MODE_FILE)
        file(GLOB_RECURSE sources RELATIVE ${root} ${patterns})
    else()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${root} ${patterns})
    endif()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

set(MIVO_LAYERS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Makes the order part of the build: the target's units wait for cmake/CheckLayers.cmake over the
# sources below root, and an include that breaks the order stops the build with the checker's
# message. The check runs again when one of those files or the rules change.
function(mivo_check_layers_before target root)
    mivo_layer_sources(sources ${root})
    list(TRANSFORM sources PREPEND ${root}/)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layers-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DMIVO_SOURCE_DIR=${root} -P ${MIVO_LAYERS_CMAKE_DIR}/CheckLayers.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${MIVO_LAYERS_CMAKE_DIR}/CheckLayers.cmake ${MIVO_LAYERS_CMAKE_DIR}/Layers.cmake ${sources}
        COMMENT "Checking every include against the layer order"
        VERBATIM)
    add_custom_target(${target}_layers DEPENDS ${stamp})
    add_dependencies(${target} ${target}_layers)
endfunction()
