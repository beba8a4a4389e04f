# Sanitizer and fuzzing builds, chosen by the presets "sanitize" and "fuzz".
#
# PANEL_SANITIZE instruments every target, the gauge modules too: the
# modules are linked with the sanitizer runtime as a shared library
# (GCC's libasan.so and libubsan.so), so the host and every module it
# dlopens share one runtime and one view of the heap. The modules' own C++
# runtime stays static and local, as in the normal build.
set(PANEL_SANITIZE "" CACHE STRING "Sanitizers to build everything with, e.g. address,undefined")
if(PANEL_SANITIZE)
  add_compile_options(-fsanitize=${PANEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${PANEL_SANITIZE})
endif()

# PANEL_FUZZ builds the libFuzzer targets in fuzz/ (clang only).
option(PANEL_FUZZ "Build the libFuzzer targets" OFF)
if(PANEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PANEL_FUZZ needs clang: configure with the fuzz preset")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
