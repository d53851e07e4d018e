# Compile settings shared by every target the project owns (third-party code is left alone).
function(assetsync_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
endfunction()

# Adds components from a folder only once they exist, so that parts can land one by one.
function(assetsync_add_components)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# A GoogleTest executable registered with CTest under the given label.
function(assetsync_test name label)
  add_executable(${name} ${ARGN})
  assetsync_target_options(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()

# One test executable per *_test.cpp of the current folder, named <prefix>_<file>, each linked
# with the given libraries. Keeps one unit's broken test from stopping the others' builds.
function(assetsync_tests_in_folder prefix label)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(file IN LISTS tests)
    get_filename_component(stem ${file} NAME_WE)
    assetsync_test(${prefix}_${stem} ${label} ${file})
    target_link_libraries(${prefix}_${stem} PRIVATE ${ARGN})
  endforeach()
endfunction()
