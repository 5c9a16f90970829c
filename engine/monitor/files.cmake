# Files of engine/monitor: the per-second and per-minute steps.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rate_chart.h
)
