# The Windows build (32-bit or 64-bit, by toolchain file): the three modules
# as DLLs and the panel host, from the Linux build's resources.
set(PANEL_NATIVE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose .res files the Windows modules carry")

add_subdirectory(host)
add_subdirectory(kestrin)
add_subdirectory(brennox)
add_subdirectory(vellard)

# The PE checks run on the build machine, from the Linux build's tests.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PANEL_PE_MACHINE x86-64)
else()
  set(PANEL_PE_MACHINE i386)
endif()
add_test(NAME pe_modules COMMAND ${PANEL_NATIVE_BUILD_DIR}/tests/pe_modules_test)
set_tests_properties(pe_modules PROPERTIES ENVIRONMENT
  "PE_MODULE_DIR=${PANEL_MODULE_DIR};PE_MACHINE=${PANEL_PE_MACHINE};RES_DIR=${PANEL_NATIVE_BUILD_DIR}")

# The Windows host: nlohmann's JSON header from the build machine (header
# only; the folder holding just it, not the whole of /usr/include), zlib
# from the MinGW package.
find_path(PANEL_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nlohmann_dir ${CMAKE_BINARY_DIR}/nlohmann_include)
file(MAKE_DIRECTORY ${nlohmann_dir})
file(CREATE_LINK ${PANEL_NLOHMANN_INCLUDE}/nlohmann ${nlohmann_dir}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${nlohmann_dir})
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
add_subdirectory(panelhost)

# The Windows host under wine against the Linux host, from the Linux build's
# tests. 64-bit wine's loader is not on PATH in Debian; the 32-bit one comes
# with wine32, which the 32-bit run needs only where the machine can run
# 32-bit code at all (the test finds out, and reports itself skipped if not).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PANEL_WINE /usr/lib/wine/wine64 CACHE FILEPATH "The wine loader that runs this build's host")
else()
  set(PANEL_WINE /usr/lib/wine/wine CACHE FILEPATH "The wine loader that runs this build's host")
endif()
set(wine_root ${CMAKE_BINARY_DIR}/wine)
file(MAKE_DIRECTORY ${wine_root}/home)
add_test(NAME wine_compare COMMAND ${PANEL_NATIVE_BUILD_DIR}/tests/wine_compare_test)
set_tests_properties(wine_compare PROPERTIES
  ENVIRONMENT "WINE=${PANEL_WINE};WINE_ROOT=${wine_root};PANELHOST_WIN=$<TARGET_FILE:panelhost>;PE_MODULE_DIR=${PANEL_MODULE_DIR};PE_MACHINE=${PANEL_PE_MACHINE};PANELHOST_LINUX=${PANEL_NATIVE_BUILD_DIR}/bin/panelhost;LINUX_MODULE_DIR=${PANEL_NATIVE_BUILD_DIR}/modules"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
  TIMEOUT 1800)
