# Release builds for Linux with gcc lay the code and the read-only data a start-up uses side by
# side (the code in .text, the data in .rodata). Otherwise they are spread over most of the 5 MB
# and 2.4 MB, and every page touched maps the pages around it as well, so an idle client keeps
# most of both resident. The sections are listed in cmake/startup_sections.txt (written by
# scripts/startup-order from such a build's link map); a section the build no longer has is
# ignored, so a stale list only costs memory.
set(TARNEK_STARTUP_SECTIONS ${CMAKE_SOURCE_DIR}/cmake/startup_sections.txt)
set(TARNEK_STARTUP_LAYOUT OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT TARNEK_SANITIZE AND NOT TARNEK_FUZZ AND EXISTS ${TARNEK_STARTUP_SECTIONS})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -fuse-ld=gold -Wl,--version
                  OUTPUT_VARIABLE gold_version ERROR_QUIET RESULT_VARIABLE gold_missing)
  if(NOT gold_missing AND gold_version MATCHES "GNU gold")
    set(TARNEK_STARTUP_LAYOUT ON)
    # One section per function and per object, so the linker can place each one.
    add_compile_options(-ffunction-sections -fdata-sections)
  else()
    message(STATUS "gold linker not found: start-up code and data are not laid out together")
  endif()
endif()

# Links `target` with that layout, where the build has it, and writes its link map beside it
# (scripts/startup-order reads it; scripts/bench checks it). gold puts the listed sections, in the
# list's order, after the rest of their output section. gold would export every inline function's
# static data from the archives (2,000 names the loader pages in and searches first for every
# library's lookups); nothing loaded later links against the executable, so what the archives
# define stays inside.
function(tarnek_startup_layout target)
  if(TARNEK_STARTUP_LAYOUT)
    target_link_options(${target} PRIVATE -fuse-ld=gold -Wl,--section-ordering-file=${TARNEK_STARTUP_SECTIONS}
                        -Wl,--exclude-libs,ALL -Wl,-Map=$<TARGET_FILE:${target}>.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARNEK_STARTUP_SECTIONS})
  endif()
endfunction()
