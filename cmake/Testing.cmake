# add_project_test(): one GoogleTest program, each of its cases registered
# with CTest on its own, named PROGRAM.Suite.Case, so that a failure names
# its case and `ctest -R PROGRAM` runs the program's cases.
#
#   add_project_test(NAME bmp_test SOURCES bmp_test.cpp LIBS panel_lib
#                    DEFINES KEY=value ... DEPENDS target ...)
#
# MANUAL builds the program without registering it: another build's CTest
# runs it (the Windows builds run their checks from the Linux build).
#
# The cases are listed when CTest runs (PRE_TEST), not at build time, so a
# build never runs a test program. The cases of one program run one at a
# time (a lock named after it), as they did within one process: several
# share fixture files, ports or an X display; other programs run beside.
include(GoogleTest)

function(add_project_test)
  cmake_parse_arguments(T "MANUAL" "NAME" "SOURCES;LIBS;DEFINES;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(NOT T_MANUAL)
    gtest_discover_tests(${T_NAME}
      TEST_PREFIX ${T_NAME}.
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES RESOURCE_LOCK ${T_NAME})
  endif()
endfunction()
