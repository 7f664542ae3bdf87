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

# Man pages from --help and --version, compressed as Debian wants them: an
# English page of each program and a Chinese one (man/zh_CN), each made from
# the program run in that language. help2man gives the Chinese page its
# section headings (名称, 描述, …) from its own translation, in the
# zh_CN.UTF-8 locale of the build tree (the programs pick their language from
# the variables alone).
include(${PROJECT_SOURCE_DIR}/cmake/Locales.cmake)

# Each language: the folder of its pages, the locale its programs run in
# (and where that is), help2man's heading of the NAME section in it, and the
# heading of cartloader-cli's commands.
set(MAN_LANGUAGES en zh_CN)
set(MAN_en_FOLDER ${PACKAGE_BUILD}/man)
set(MAN_en_LOCALE C.UTF-8)
set(MAN_en_NAME NAME)
set(MAN_en_COMMANDS "COMMANDS IN DETAIL")
set(MAN_en_ENV)
set(MAN_en_DEPENDS)
set(MAN_zh_CN_FOLDER ${PACKAGE_BUILD}/man/zh_CN)
set(MAN_zh_CN_LOCALE zh_CN.UTF-8)
set(MAN_zh_CN_NAME 名称)
set(MAN_zh_CN_COMMANDS 命令详解)
set(MAN_zh_CN_ENV LOCPATH=${LOCALES_PATH})
set(MAN_zh_CN_DEPENDS ${CHINESE_LOCALE_FILE})

# Each program: its NAME line in English, then in Chinese.
set(MAN_PROGRAMS
  "cartloader|loader window for the flash cartridges of a handheld learning device|学习机闪存卡盒的下载工具窗口"
  "cartloader-cli|write, read back and find cartridges of a downloader box from a terminal|在终端中写入、读回和查找下载器里的卡盒"
  "cartloader-station|production station window: one image into every cartridge of every box|生产工位窗口：把同一个镜像写入每个下载器的每一个卡盒"
  "cartbox-sim|simulated downloader box on a pseudo-terminal|伪终端上的模拟下载器")

set(MAN_PAGES_en)
set(MAN_PAGES_zh_CN)
foreach(entry IN LISTS MAN_PROGRAMS)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 summary_en)
  list(GET entry 2 summary_zh_CN)
  foreach(language IN LISTS MAN_LANGUAGES)
    set(folder ${MAN_${language}_FOLDER})
    set(page ${folder}/${program}.1)
    # The NAME line through an include file: help2man takes a --name as
    # bytes and would mangle a Chinese one.
    set(names ${folder}/${program}.name)
    file(WRITE ${names} "[${MAN_${language}_NAME}]\n${program} \\- ${summary_${language}}\n")
    # The program in this language only: LANGUAGE would come first.
    set(run_in_language ${CMAKE_COMMAND} -E env --unset=LANGUAGE ${MAN_${language}_ENV}
                        LC_ALL=${MAN_${language}_LOCALE})
    set(include_args --include=${names})
    set(include_commands)
    if(program STREQUAL "cartloader-cli")
      # Each command's own --help, after the overview.
      set(detail ${folder}/cartloader-cli.commands)
      list(APPEND include_args --include=${detail})
      set(include_commands COMMAND ${run_in_language} ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
        -DHEADING=${MAN_${language}_COMMANDS} -DOUTPUT=${detail}
        -P ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake)
    endif()
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      ${include_commands}
      COMMAND ${CMAKE_COMMAND} -E env ${MAN_${language}_ENV}
              ${HELP2MAN} --no-info --locale=${MAN_${language}_LOCALE} ${include_args} --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND ${GZIP} -9nf ${page}
      DEPENDS ${program} ${names} ${MAN_${language}_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/ManCommands.cmake
      COMMENT "Man page of ${program} (${language})"
      VERBATIM)
    list(APPEND MAN_PAGES_${language} ${page}.gz)
  endforeach()
endforeach()
set(MAN_PAGES ${MAN_PAGES_en} ${MAN_PAGES_zh_CN})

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
install(FILES ${MAN_PAGES_en} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MAN_PAGES_zh_CN} DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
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
