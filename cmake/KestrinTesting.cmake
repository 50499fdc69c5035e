# GoogleTest is built from the sources Debian's googletest package ships, with whichever
# toolchain builds the project, so the same test sources also run as Windows executables
# under Wine (ctest starts them through CMAKE_CROSSCOMPILING_EMULATOR).
set(KESTRIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${KESTRIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# kestrin_add_gtest(<name> SOURCES ... [LIBS ...] [TIMEOUT <s>] [SERIAL] [ENVIRONMENT ...])
# SERIAL: cases that share something machine-wide (windows, the credential store, the
# single-copy mutex) never run at the same time as other SERIAL cases.
function(kestrin_add_gtest name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${KESTRIN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KESTRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTRIN_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/tests/box-samples")
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RESOURCE_LOCK kestrin_desktop)
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  # PRE_TEST: list the cases when ctest runs, not at build time (no Wine during the build).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
