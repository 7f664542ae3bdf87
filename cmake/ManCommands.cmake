# Writes a help2man include file with the --help of each command of
# cartloader-cli, so that its man page tells the commands' options too.
# The program speaks the language of the environment this runs in; HEADING
# is the section's title in it.
#   cmake -DPROGRAM=... -DHEADING=... -DOUTPUT=... -P ManCommands.cmake
set(text "[${HEADING}]\n")
foreach(command probe download upload ports station)
  execute_process(COMMAND ${PROGRAM} ${command} --help
    OUTPUT_VARIABLE help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
  endif()
  # Roff: backslashes escaped, hyphens as minus signs (they are options), no
  # line starting with a control character.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REPLACE "-" "\\-" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
