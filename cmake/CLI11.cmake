# CLI11 (Debian's libcli11-dev, header-only) parses the programs' options. Its
# headers are copied into the build tree at configure time and included from
# there, so that no build (above all the mingw-w64 one) puts the whole of
# /usr/include on its include path.
set(CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's headers (the folder holding CLI.hpp)")
if(NOT EXISTS ${CLI11_HEADERS}/CLI.hpp)
  message(FATAL_ERROR "CLI11 is missing (apt-get install libcli11-dev): no ${CLI11_HEADERS}/CLI.hpp")
endif()
file(COPY ${CLI11_HEADERS}/ DESTINATION ${CMAKE_BINARY_DIR}/third_party/CLI)
add_library(cli11 INTERFACE)
target_include_directories(cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party)
