# The instrumented build (TARNEK_SANITIZE): every program carries the leak checker's suppressions
# (sanitizer_leaks.supp) and keeps the shared objects it loaded until it ends
# (sanitizer_hooks.cpp.in). Included once every target is defined.
# The programs are linked at a fixed address: instrumented, each is close to a gigabyte, and as a
# position-independent program it spent half its start-up applying five million relocations (and
# every test case is a start-up of its own).
set(tarnek_leaks ${CMAKE_CURRENT_LIST_DIR}/sanitizer_leaks.supp)
file(READ ${tarnek_leaks} TARNEK_LEAK_SUPPRESSIONS)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tarnek_leaks})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_hooks.cpp.in ${CMAKE_BINARY_DIR}/generated/sanitizer_hooks.cpp @ONLY)
add_library(tarnek_sanitizer_hooks OBJECT ${CMAKE_BINARY_DIR}/generated/sanitizer_hooks.cpp)

function(tarnek_sanitizer_hooks_into dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE tarnek_sanitizer_hooks)
      target_link_options(${target} PRIVATE -no-pie)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tarnek_sanitizer_hooks_into(${sub})
  endforeach()
endfunction()
tarnek_sanitizer_hooks_into(${CMAKE_SOURCE_DIR})
