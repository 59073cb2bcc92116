# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the files it is about to package: each gets the time
# SOURCE_DATE_EPOCH, or the last commit's when that is not set, as reproducible builds ask.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  set(epoch "${CPACK_SPINCLOUD_LAST_COMMIT_TIME}")
endif()
if(epoch STREQUAL "")
  message(WARNING "Neither SOURCE_DATE_EPOCH nor a git commit: the files keep their own times")
  return()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -depth -exec touch -h -d "@${epoch}" {} +
                COMMAND_ERROR_IS_FATAL ANY)
