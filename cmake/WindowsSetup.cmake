# What an operator gets on Windows: cartloader-setup-<version>.exe (NSIS) and
# cartloader-<version>-win64.zip, both holding the programs stripped of their
# debugging symbols (and signed, with a certificate). Built with the programs
# (target "setup", part of all).
find_program(MAKENSIS_PROGRAM makensis REQUIRED)

set(SETUP_STAGE ${CMAKE_BINARY_DIR}/setup/cartloader-${PROJECT_VERSION})
set(SETUP_EXE ${CMAKE_BINARY_DIR}/cartloader-setup-${PROJECT_VERSION}.exe)
set(SETUP_ZIP ${CMAKE_BINARY_DIR}/cartloader-${PROJECT_VERSION}-win64.zip)
set(SETUP_SCRIPT ${PROJECT_SOURCE_DIR}/res/win/setup.nsi)

# Signing (res/win/sign.sh, osslsigncode): with a certificate given when the
# build is configured, every program, the installer and its uninstaller are
# signed; without one they are not, and the build says so.
set(CARTLOADER_SIGN_PKCS12 "$ENV{CARTLOADER_SIGN_PKCS12}" CACHE FILEPATH
    "Authenticode certificate with its key (.p12) that signs the Windows programs; empty: unsigned")
set(CARTLOADER_SIGN_PASSWORD_FILE "$ENV{CARTLOADER_SIGN_PASSWORD_FILE}" CACHE FILEPATH
    "File whose first line is the password of CARTLOADER_SIGN_PKCS12")
set(CARTLOADER_SIGN_TIMESTAMP "$ENV{CARTLOADER_SIGN_TIMESTAMP}" CACHE STRING
    "RFC 3161 timestamp server for the signatures (optional)")
if(CARTLOADER_SIGN_PKCS12)
  find_program(OSSLSIGNCODE_PROGRAM osslsigncode REQUIRED)
  message(STATUS "Windows programs and installer: signed with ${CARTLOADER_SIGN_PKCS12}")
else()
  message(STATUS "Windows programs and installer: not signed "
                 "(CARTLOADER_SIGN_PKCS12 and CARTLOADER_SIGN_PASSWORD_FILE sign them)")
endif()
# The signer with this build's certificate (its paths only; the password
# stays in its own file).
set(SIGN_SCRIPT ${CMAKE_BINARY_DIR}/sign-windows.sh)
file(WRITE ${SIGN_SCRIPT}
  "#!/bin/sh\n# Made by cmake/WindowsSetup.cmake: res/win/sign.sh with this build's certificate.\n"
  "CARTLOADER_SIGN_PKCS12='${CARTLOADER_SIGN_PKCS12}' "
  "CARTLOADER_SIGN_PASSWORD_FILE='${CARTLOADER_SIGN_PASSWORD_FILE}' "
  "CARTLOADER_SIGN_TIMESTAMP='${CARTLOADER_SIGN_TIMESTAMP}' "
  "exec sh '${PROJECT_SOURCE_DIR}/res/win/sign.sh' \"$@\"\n")

set(SETUP_PROGRAMS cartloader-cli)
set(SETUP_DEFINES -DVERSION=${PROJECT_VERSION})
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
    COMMAND sh ${SIGN_SCRIPT} ${staged}
    DEPENDS ${program} ${SIGN_SCRIPT} ${PROJECT_SOURCE_DIR}/res/win/sign.sh
    COMMENT "Stripping (and signing) ${program}.exe for the installer")
  list(APPEND SETUP_STAGED ${staged})
endforeach()

# The installer from a folder of programs, with a signer:
#   sh make-setup.sh STAGE OUTFILE SIGNER
# (the signing test builds one from programs it signed itself). -WX: a
# warning of makensis fails the build.
set(MAKE_SETUP ${CMAKE_BINARY_DIR}/make-setup.sh)
string(REPLACE ";" " " SETUP_DEFINE_WORDS "${SETUP_DEFINES}")
file(WRITE ${MAKE_SETUP}
  "#!/bin/sh\n# Made by cmake/WindowsSetup.cmake: the installer from STAGE into OUTFILE, signed by SIGNER.\n"
  "exec '${MAKENSIS_PROGRAM}' -V2 -WX -INPUTCHARSET UTF8 ${SETUP_DEFINE_WORDS} "
  "\"-DSTAGE=$1\" \"-DOUTFILE=$2\" \"-DSIGN=$3\" '${SETUP_SCRIPT}'\n")
add_custom_command(OUTPUT ${SETUP_EXE}
  COMMAND sh ${MAKE_SETUP} ${SETUP_STAGE} ${SETUP_EXE} ${SIGN_SCRIPT}
  DEPENDS ${SETUP_STAGED} ${SETUP_SCRIPT} ${SIGN_SCRIPT} ${MAKE_SETUP}
  COMMENT "Building the installer ${SETUP_EXE}")

add_custom_command(OUTPUT ${SETUP_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${SETUP_ZIP} --format=zip cartloader-${PROJECT_VERSION}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/setup
  DEPENDS ${SETUP_STAGED}
  COMMENT "Packing ${SETUP_ZIP}")

add_custom_target(setup ALL DEPENDS ${SETUP_EXE} ${SETUP_ZIP})
