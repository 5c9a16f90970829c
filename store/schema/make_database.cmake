# cmake -DSQLITE3=<sqlite3 program> -DSCRIPT=<statis.sql> -DUPGRADE=<vellmark_upgrade_database>
#       -DOUTPUT=<statis.mdb> -P make_database.cmake
# Never destroys a user's data. Where no database exists, runs the schema
# script into a fresh file under a temporary name and puts it in place in one
# rename. Where one exists, it stays: an older schema is upgraded in place
# (with its rows, thresholds and write-ahead log), and a file that cannot be
# upgraded is left as it is with a warning.
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")

if(EXISTS "${OUTPUT}" OR IS_SYMLINK "${OUTPUT}")
  execute_process(
    COMMAND "${UPGRADE}" "${OUTPUT}"
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(WARNING "statis.mdb was not upgraded and is left as it is: ${_error}")
  elseif(_output MATCHES "upgraded")
    message(STATUS "${_output}")
  endif()
  return()
endif()

set(_temp "${OUTPUT}.building")
file(REMOVE "${_temp}" "${_temp}-wal" "${_temp}-shm" "${_temp}-journal")
execute_process(
  COMMAND "${SQLITE3}" -batch -bail "${_temp}"
  INPUT_FILE "${SCRIPT}"
  RESULT_VARIABLE _result
  OUTPUT_QUIET
  ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  file(REMOVE "${_temp}" "${_temp}-wal" "${_temp}-shm")
  message(FATAL_ERROR "statis.mdb: the schema script failed: ${_error}")
endif()
# Made in this run: nothing of a user's can be in a log beside it. The rename
# does not replace a file made meanwhile by someone else.
if(EXISTS "${OUTPUT}")
  file(REMOVE "${_temp}")
  return()
endif()
file(RENAME "${_temp}" "${OUTPUT}")
