# Header-only libraries from Debian's packages (nlohmann-json3-dev, ...),
# copied into the build tree at configure time, so that no build puts
# /usr/include on its include path: the mingw-w64 cross build must see only
# its own system headers.
#
#   third_party_headers(<folder> <target>)
#
# copies /usr/include/<folder> to ${CMAKE_BINARY_DIR}/third_party/<folder> and
# makes <target> an interface library that puts ${CMAKE_BINARY_DIR}/third_party
# on the include path of whatever links it (as a system folder: warnings in
# those headers are not ours), so that `#include <folder/...>` finds the copy.
set(THIRD_PARTY_HEADERS_SOURCE /usr/include CACHE PATH
    "Where the header-only libraries are installed (Debian's packages)")

function(third_party_headers folder target)
  if(TARGET ${target})
    return()
  endif()
  set(source ${THIRD_PARTY_HEADERS_SOURCE}/${folder})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} is missing: install the package that holds it "
                        "(the Makefile's deps targets list them)")
  endif()
  set(root ${CMAKE_BINARY_DIR}/third_party)
  file(COPY ${source} DESTINATION ${root})
  # Configure again when the package is updated.
  file(GLOB_RECURSE headers ${source}/*)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()
