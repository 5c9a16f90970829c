# cmake -DSQLITE3=<sqlite3 program> -DSCRIPT=<statis.sql> -DOUTPUT=<statis.mdb> -P make_database.cmake
# Runs the schema script into a fresh file under a temporary name, then puts
# it in place in one rename.
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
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
# A WAL file left by an older database must not be replayed into the new one.
file(REMOVE "${OUTPUT}-wal" "${OUTPUT}-shm")
file(RENAME "${_temp}" "${OUTPUT}")
