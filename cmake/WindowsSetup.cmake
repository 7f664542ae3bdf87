# What an operator gets on Windows: cartloader-setup-<version>.exe (NSIS) and
# cartloader-<version>-win64.zip, both holding the programs stripped of their
# debugging symbols. Built with the programs (target "setup", part of all).
find_program(MAKENSIS_PROGRAM makensis REQUIRED)

set(SETUP_STAGE ${CMAKE_BINARY_DIR}/setup/cartloader-${PROJECT_VERSION})
set(SETUP_EXE ${CMAKE_BINARY_DIR}/cartloader-setup-${PROJECT_VERSION}.exe)
set(SETUP_ZIP ${CMAKE_BINARY_DIR}/cartloader-${PROJECT_VERSION}-win64.zip)
set(SETUP_SCRIPT ${PROJECT_SOURCE_DIR}/res/win/setup.nsi)

set(SETUP_PROGRAMS cartloader-cli)
set(SETUP_DEFINES -DVERSION=${PROJECT_VERSION} -DSTAGE=${SETUP_STAGE} -DOUTFILE=${SETUP_EXE})
if(TARGET cartloader)
  list(APPEND SETUP_PROGRAMS cartloader)
  list(APPEND SETUP_DEFINES -DWINDOW)
endif()
if(TARGET cartloader-station)
  list(APPEND SETUP_PROGRAMS cartloader-station)
  list(APPEND SETUP_DEFINES -DSTATION)
endif()
# The window's icon (drawn with the window program, which the installer
# waits for) is the installer's too.
if(CARTLOADER_ICO)
  list(APPEND SETUP_DEFINES -DICON=${CARTLOADER_ICO})
endif()

set(SETUP_STAGED)
foreach(program IN LISTS SETUP_PROGRAMS)
  set(staged ${SETUP_STAGE}/${program}.exe)
  add_custom_command(OUTPUT ${staged}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SETUP_STAGE}
    COMMAND ${CMAKE_STRIP} -o ${staged} $<TARGET_FILE:${program}>
    DEPENDS ${program}
    COMMENT "Stripping ${program}.exe for the installer")
  list(APPEND SETUP_STAGED ${staged})
endforeach()

# -WX: a warning of makensis fails the build.
add_custom_command(OUTPUT ${SETUP_EXE}
  COMMAND ${MAKENSIS_PROGRAM} -V2 -WX -INPUTCHARSET UTF8 ${SETUP_DEFINES} ${SETUP_SCRIPT}
  DEPENDS ${SETUP_STAGED} ${SETUP_SCRIPT}
  COMMENT "Building the installer ${SETUP_EXE}")

add_custom_command(OUTPUT ${SETUP_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${SETUP_ZIP} --format=zip cartloader-${PROJECT_VERSION}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/setup
  DEPENDS ${SETUP_STAGED}
  COMMENT "Packing ${SETUP_ZIP}")

add_custom_target(setup ALL DEPENDS ${SETUP_EXE} ${SETUP_ZIP})
