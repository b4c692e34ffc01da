# Drops from the list the files of sub-folders that are targets of their own (hold a CMakeLists.txt).
function(vexo_drop_own_folders var)
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(kept)
  foreach(file ${${var}})
    set(keep TRUE)
    foreach(f ${own})
      get_filename_component(d ${f} DIRECTORY)
      string(FIND "${file}" "${d}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# vexo_library(NAME [DEPS ...]): a static library from the .cpp files of the current folder
# (recursively, tests/ and detail tests excluded, and sub-folders with a CMakeLists.txt of their
# own), and a test program from tests/*.cpp.
function(vexo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  vexo_drop_own_folders(srcs)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vexo_tests(${name} DEPS ${name} ${ARG_TEST_DEPS})
endfunction()

# vexo_tests(NAME DEPS ...): one GoogleTest program NAME_tests from every tests/*.cpp below here.
function(vexo_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*/tests/*.cpp)
  vexo_drop_own_folders(tests)
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_tests ${tests})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE VEXO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
                                                   VEXO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "TZ=UTC")
endfunction()
