# add_gauge_module(): builds one gauge module (.gau) from its sources and
# its resource script.
#
#   add_gauge_module(NAME Kestrin
#                    SOURCES a.cpp b.cpp
#                    RC kestrin.rc             resource script
#                    EXPORTS kestrin.map       linker version script
#                    ART_COMMAND cmd args...   draws the bitmaps into ART_DIR
#                    ART_DIR dir
#                    OUTPUT_DIR dir            default: the modules folder
#                    DEFINES NAME=value ...)   compile definitions
#
# The resource script is compiled once into a standard .res file; the Linux
# module carries that file unchanged in its unmapped ELF section .gaures,
# where the panel host reads it. A Windows build links the very same .res,
# taken from the Linux build, as the DLL's resources.
function(add_gauge_module)
  cmake_parse_arguments(M "" "NAME;RC;EXPORTS;ART_DIR;OUTPUT_DIR" "SOURCES;ART_COMMAND;ART_DEPENDS;DEFINES" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${PANEL_MODULE_DIR})
  endif()
  if(WIN32)
    add_gauge_module_windows()
    return()
  endif()
  get_filename_component(rc_abs ${M_RC} ABSOLUTE)
  get_filename_component(rc_dir ${rc_abs} DIRECTORY)
  get_filename_component(map_abs ${M_EXPORTS} ABSOLUTE)
  set(art_stamp ${M_ART_DIR}/.drawn)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}.res)

  add_custom_command(
    OUTPUT ${art_stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${M_ART_DIR}
    COMMAND ${M_ART_COMMAND}
    COMMAND ${CMAKE_COMMAND} -E touch ${art_stamp}
    DEPENDS ${M_ART_DEPENDS}
    COMMENT "Drawing the bitmaps of ${M_NAME}.gau"
    VERBATIM)
  file(GLOB rc_headers ${rc_dir}/*.h)
  add_custom_command(
    OUTPUT ${res}
    COMMAND ${WINDRES} --preprocessor=cpp -I ${rc_dir} -I ${M_ART_DIR}
            --input-format=rc -O res ${rc_abs} ${res}
    WORKING_DIRECTORY ${M_ART_DIR}
    DEPENDS ${rc_abs} ${rc_headers} ${art_stamp}
    COMMENT "Compiling the resources of ${M_NAME}.gau"
    VERBATIM)
  add_custom_target(${M_NAME}_resources DEPENDS ${res})

  add_library(${M_NAME} MODULE ${M_SOURCES})
  add_dependencies(${M_NAME} ${M_NAME}_resources)
  target_link_libraries(${M_NAME} PRIVATE gauge_interface)
  target_compile_definitions(${M_NAME} PRIVATE ${M_DEFINES})
  # Static records name only the fields the module sets; the rest, the host's
  # working state among them, are zero by design.
  target_compile_options(${M_NAME} PRIVATE -fvisibility=hidden -fno-exceptions -fno-rtti
                         -Wno-missing-field-initializers)
  target_link_options(${M_NAME} PRIVATE
    -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL
    -Wl,--no-undefined -Wl,--version-script=${map_abs})
  set_target_properties(${M_NAME} PROPERTIES
    PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${M_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    LINK_DEPENDS "${map_abs};${res}")
  add_custom_command(TARGET ${M_NAME} POST_BUILD
    COMMAND ${OBJCOPY} --add-section .gaures=${res}
            --set-section-flags .gaures=noload,readonly $<TARGET_FILE:${M_NAME}>
    VERBATIM)
endfunction()

# The Windows side of add_gauge_module(), in its caller's scope: a DLL that
# exports ImportTable and Linkage alone (the only dllexport symbols), with
# the Linux build's .res as its resources, the C and C++ run-time linked in
# so that it imports from KERNEL32.dll and msvcrt.dll only, and no time
# stamp, chosen base address or build path, so that two builds give the same
# bytes.
macro(add_gauge_module_windows)
  file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(native_res ${PANEL_NATIVE_BUILD_DIR}/${rel_dir}/${M_NAME}.res)
  if(NOT EXISTS ${native_res})
    message(FATAL_ERROR "${native_res} is missing: build the Linux preset first (make build)")
  endif()
  set(res_obj ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}_res.o)
  add_custom_command(
    OUTPUT ${res_obj}
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff ${native_res} ${res_obj}
    DEPENDS ${native_res}
    COMMENT "Converting the resources of ${M_NAME}.gau"
    VERBATIM)
  set_source_files_properties(${res_obj} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  add_library(${M_NAME} MODULE ${M_SOURCES} ${res_obj})
  target_link_libraries(${M_NAME} PRIVATE gauge_interface)
  target_compile_definitions(${M_NAME} PRIVATE ${M_DEFINES})
  # The checkout's and build's paths mapped away, so that the bytes do not
  # depend on where the tree lies either.
  target_compile_options(${M_NAME} PRIVATE -fno-exceptions -fno-rtti -Wno-missing-field-initializers
                         -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  target_link_options(${M_NAME} PRIVATE
    -static -static-libgcc -static-libstdc++
    -Wl,--no-insert-timestamp -Wl,--disable-auto-image-base -Wl,--exclude-all-symbols)
  set_target_properties(${M_NAME} PROPERTIES
    PREFIX "" SUFFIX ".gau" OUTPUT_NAME ${M_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR})
endmacro()
