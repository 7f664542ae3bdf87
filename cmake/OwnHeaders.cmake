# Each library names the source folders whose headers it offers:
#
#   own_headers(<target> [PRIVATE] <folder>...)
#
# gives <target> an include folder of its own in the build tree,
# ${CMAKE_BINARY_DIR}/include/<target>, holding a link to each <folder> of the
# sources. `#include "serial/SerialPort.h"` then finds the header only in a
# target that links the library offering serial/: a wrong include fails to
# build instead of quietly tying two layers together. PRIVATE (programs and
# tests) keeps the folder to the target itself.
function(own_headers target)
  # A header-only library (INTERFACE) offers its folders to those who link it.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  set(folders ${ARGN})
  if(ARGV1 STREQUAL "PRIVATE")
    set(scope PRIVATE)
    list(REMOVE_AT folders 0)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${dir})
  # A folder the library no longer offers leaves no link behind.
  file(GLOB offered LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  foreach(old IN LISTS offered)
    if(NOT old IN_LIST folders)
      file(REMOVE ${dir}/${old})
    endif()
  endforeach()
  foreach(folder IN LISTS folders)
    if(NOT IS_SYMLINK ${dir}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${dir})
endfunction()
