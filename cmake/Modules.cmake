# Helpers: one static library per source folder, one test program per test folder.
include(GoogleTest)

# flameshow_module(<name> [DEPS <targets>...] [FAST])
# Builds flameshow_<name> from every .cpp in the calling folder. FAST keeps the code
# optimised in debug builds as well (the audio path must not crackle there).
function(flameshow_module name)
  cmake_parse_arguments(ARG "FAST" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(flameshow_${name} STATIC ${sources})
  target_include_directories(flameshow_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(flameshow_${name} PUBLIC ${ARG_DEPS})
  if(ARG_FAST)
    target_compile_options(flameshow_${name} PRIVATE $<$<CONFIG:Debug>:-O2>)
  endif()
endfunction()

# flameshow_tests(<name> [DEPS <targets>...])
# Builds test_<name> from every .cpp in the calling folder, with the helpers of tests/support,
# and registers its tests.
function(flameshow_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} flameshow_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    FLAMESHOW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    FLAMESHOW_BINARY_DIR="${CMAKE_BINARY_DIR}"
    FLAMESHOW_DATA_DIR="${FLAMESHOW_DATA_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()
