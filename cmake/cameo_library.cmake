# cameo_add_library(<target> [DEPS <targets>...])
# One static library per source folder, made of every .cpp in the folder
# except the program entry points (*_main.cpp).
function(cameo_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# cameo_add_test_suite(<folder> DEPS <targets>...)
# One GoogleTest program per test folder, made of every .cpp in it.
function(cameo_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target cameo_tests_${folder})
  add_executable(${target} ${sources} ${PROJECT_SOURCE_DIR}/tests/environment/test_environment.cpp)
  target_compile_definitions(${target} PRIVATE
    CAMEO_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" CAMEO_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} cameo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  cameo_quiet_libstdcxx_false_positives(${target})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST)
endfunction()

# g++ 12 at -O2/-O3 reports stringop-overflow/overread and array-bounds
# inside libstdc++'s vector growth for ordinary push_back/insert sequences
# (GCC bugs 105651, 106199). Tests build byte vectors that way all the time;
# product code keeps the warnings.
function(cameo_quiet_libstdcxx_false_positives target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
endfunction()
