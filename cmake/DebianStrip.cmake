# Run by CPack on the staged files before it packs them: the programs stripped as Debian's own
# packages are, without their debug information and the compiler's .comment and .note sections.
file(GLOB _programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
if(NOT _programs)
  message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin")
endif()
foreach(_program IN LISTS _programs)
  execute_process(COMMAND ${CPACK_FYLLARK_STRIP} --remove-section=.comment --remove-section=.note ${_program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
