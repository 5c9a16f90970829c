# Files of engine/net beyond the address look-ups the capture lists: the
# adapters the operator chooses from.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/card_info.h ${CMAKE_CURRENT_LIST_DIR}/card_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_adapters.h ${CMAKE_CURRENT_LIST_DIR}/host_adapters.cpp
)
