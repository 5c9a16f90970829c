# Files of engine/monitor: the per-second and per-minute steps.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rate_chart.h
  ${CMAKE_CURRENT_LIST_DIR}/grading.h ${CMAKE_CURRENT_LIST_DIR}/grading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/attack_time.h ${CMAKE_CURRENT_LIST_DIR}/attack_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/traffic_monitor.h ${CMAKE_CURRENT_LIST_DIR}/traffic_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threshold_settings.h ${CMAKE_CURRENT_LIST_DIR}/threshold_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage_notice.h ${CMAKE_CURRENT_LIST_DIR}/storage_notice.cpp
)
# Minute rows and thresholds live in the statistics store.
target_link_libraries(vellmark_engine PUBLIC vellmark_store)
# One monitor's wiring (accumulators, capture, census, steps), owned by both front ends.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/monitor_session.h ${CMAKE_CURRENT_LIST_DIR}/monitor_session.cpp
)
