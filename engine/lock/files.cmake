# Files of engine/lock: the single-instance lock and the database lock.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_lock.h ${CMAKE_CURRENT_LIST_DIR}/file_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_locks.h ${CMAKE_CURRENT_LIST_DIR}/instance_locks.cpp
)
