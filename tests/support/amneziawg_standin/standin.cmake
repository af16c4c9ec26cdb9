# Test-only stand-in for the AmneziaWG program (checks, then plain wg-quick with wireguard-go),
# built for the tests and the connect-time benchmark; never installed or shipped.
if(NOT TARGET amneziawg_standin)
  add_executable(amneziawg_standin ${CMAKE_SOURCE_DIR}/tests/support/amneziawg_standin/main.cpp)
  target_compile_options(amneziawg_standin PRIVATE ${TARNEK_WARNINGS})
  target_include_directories(amneziawg_standin PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(amneziawg_standin PRIVATE tarnek_core)
  set_target_properties(amneziawg_standin PROPERTIES OUTPUT_NAME amneziawg
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/standin)
endif()
