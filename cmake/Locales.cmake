# Locales in the build tree, for what runs in another language at build or
# test time on a machine that has only C.UTF-8 (as builders and station PCs
# often do): help2man, which writes the Chinese man pages' headings and text
# in the locale it runs in, and wine, which names files in the charset of the
# host's locale (the installer's tests in Chinese, English and German).
# Used with LOCPATH=${LOCALES_PATH}; target build_locales makes them.
include_guard(GLOBAL)

find_program(LOCALEDEF localedef REQUIRED)
set(LOCALES_PATH ${CMAKE_BINARY_DIR}/locale)
set(LOCALES_MADE)
foreach(locale zh_CN en_US de_DE)
  if(NOT EXISTS /usr/share/i18n/locales/${locale})
    message(FATAL_ERROR "the locale sources are missing (apt-get install locales): "
                        "the Chinese man pages and the installer's tests run in ${locale}.UTF-8")
  endif()
  set(made ${LOCALES_PATH}/${locale}.UTF-8/LC_CTYPE)
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOCALES_PATH}
    COMMAND ${LOCALEDEF} -i ${locale} -f UTF-8 ${LOCALES_PATH}/${locale}.UTF-8
    COMMENT "The ${locale}.UTF-8 locale in the build tree"
    VERBATIM)
  list(APPEND LOCALES_MADE ${made})
endforeach()
set(CHINESE_LOCALE_FILE ${LOCALES_PATH}/zh_CN.UTF-8/LC_CTYPE)
add_custom_target(build_locales DEPENDS ${LOCALES_MADE})
