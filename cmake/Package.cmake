# The Debian package (make package): the four programs, the desktop entries
# with their icons, man pages made from the programs' --help with help2man,
# bash completion for cartloader-cli, the copyright and changelog. CPack
# builds it; dpkg-shlibdeps takes the dependencies from the binaries.
include(GNUInstallDirs)

set(CARTLOADER_MAINTAINER "cartloader developers <cartloader@example.org>")
set(PACKAGE_FILES ${PROJECT_SOURCE_DIR}/res/package)
set(PACKAGE_BUILD ${CMAKE_BINARY_DIR}/package)

find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is missing (apt-get install help2man): it makes the man pages")
endif()

# Man pages from --help and --version, compressed as Debian wants them.
set(MAN_PAGES)
foreach(entry
    "cartloader|loader window for the flash cartridges of a handheld learning device"
    "cartloader-cli|write, read back and find cartridges of a downloader box from a terminal"
    "cartloader-station|production station window: one image into every cartridge of every box"
    "cartbox-sim|simulated downloader box on a pseudo-terminal")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary)
  set(page ${PACKAGE_BUILD}/man/${program}.1)
  set(include_args)
  set(include_commands)
  if(program STREQUAL "cartloader-cli")
    # Each command's own --help, after the overview.
    set(detail ${PACKAGE_BUILD}/man/cartloader-cli.commands)
    set(include_args --include=${detail})
    set(include_commands COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
      -DOUTPUT=${detail} -P ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake)
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGE_BUILD}/man
    ${include_commands}
    COMMAND ${HELP2MAN} --no-info --name=${summary} ${include_args} --output=${page}
            $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake
    COMMENT "Man page of ${program}"
    VERBATIM)
  list(APPEND MAN_PAGES ${page}.gz)
endforeach()

configure_file(${PACKAGE_FILES}/changelog.in ${PACKAGE_BUILD}/changelog @ONLY)
add_custom_command(OUTPUT ${PACKAGE_BUILD}/changelog.gz
  COMMAND ${GZIP} -9nkf ${PACKAGE_BUILD}/changelog
  DEPENDS ${PACKAGE_BUILD}/changelog
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${MAN_PAGES} ${PACKAGE_BUILD}/changelog.gz)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS cartloader cartloader-cli cartloader-station cartbox-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PACKAGE_FILES}/cartloader.desktop ${PACKAGE_FILES}/cartloader-station.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PACKAGE_FILES}/cartloader-cli.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME cartloader-cli)
install(FILES ${PACKAGE_FILES}/copyright ${PACKAGE_BUILD}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cartloader)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cartloader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CARTLOADER_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "loader for the flash cartridges of a handheld learning device")
set(CPACK_PACKAGE_DESCRIPTION [=[
cartloader writes image files into the flash cartridges of a handheld
learning device through a downloader box on a serial port, and reads
cartridges back. It has a window (cartloader), a command line
(cartloader-cli) that writes several boxes at once and finds them on its
own, and a production station window (cartloader-station) that writes every
cartridge put into any box. cartbox-sim is a simulated box for trying them
without the hardware.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CARTLOADER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own translations: the file choosers and message boxes in the
# operator's language (the station window's own texts are built in).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
