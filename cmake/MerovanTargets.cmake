# Project-wide target helpers.
#
# mv_library(NAME [GUI] DEPS ...)      one static library from every .cpp/.h below the
#                                      calling folder (recursively); target mv_<NAME>.
# mv_gtest(NAME DEPS ...)              one GoogleTest executable test_<NAME> from every .cpp
#                                      below the calling folder, linked with the test-hook
#                                      library (tests/hooks); tests are discovered at ctest time.
#   ONE_PROCESS pattern ...            suites (gtest filter patterns) whose cases share an
#                                      expensive fixture made once per process: they run as
#                                      one ctest test each instead of one process per case.

set(MV_WARNINGS -Wall -Wextra)

function(mv_library name)
  cmake_parse_arguments(ARG "GUI" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(mv_${name} STATIC ${srcs})
    target_include_directories(mv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(mv_${name} PRIVATE ${MV_WARNINGS})
    target_link_libraries(mv_${name} PUBLIC Qt6::Core ${ARG_DEPS})
  else()
    add_library(mv_${name} INTERFACE ${srcs})
    target_include_directories(mv_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(mv_${name} INTERFACE Qt6::Core ${ARG_DEPS})
  endif()
endfunction()

function(mv_gtest name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;ONE_PROCESS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_compile_options(test_${name} PRIVATE ${MV_WARNINGS})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} mv_testhooks GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(test_${name} PRIVATE
      MV_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
      MV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      MV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(filter "")
  foreach(pattern ${ARG_ONE_PROCESS})
    if(filter)
      set(filter "${filter}:${pattern}")
    else()
      set(filter "${pattern}")
    endif()
    add_test(NAME "${pattern}" COMMAND test_${name} "--gtest_filter=${pattern}")
    set_tests_properties("${pattern}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${name}" COST 1000)
  endforeach()
  if(filter)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${filter}"
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${name}")
  else()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${name}")
  endif()
endfunction()
