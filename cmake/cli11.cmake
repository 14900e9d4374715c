# CLI11 is header-only. A native build takes Debian's package config; a cross-build cannot use a
# package of the build machine, so it takes only the CLI/ header folder of that package (a link in
# the build folder, so no other host header can be picked up by the cross-compiler).
find_package(CLI11 CONFIG QUIET)
if(NOT TARGET CLI11::CLI11)
  set(PELLRUN_CLI11_HEADERS /usr/include/CLI CACHE PATH "The CLI/ folder of CLI11's headers")
  if(NOT EXISTS ${PELLRUN_CLI11_HEADERS}/CLI.hpp)
    message(FATAL_ERROR "CLI11 not found: set PELLRUN_CLI11_HEADERS to the folder holding CLI.hpp")
  endif()
  set(cli11_root ${CMAKE_BINARY_DIR}/cli11-headers)
  file(MAKE_DIRECTORY ${cli11_root})
  file(CREATE_LINK ${PELLRUN_CLI11_HEADERS} ${cli11_root}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_root})
endif()
