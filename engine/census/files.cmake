# Files of engine/census (target_sources on vellmark_engine).
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tcp_row.h
  ${CMAKE_CURRENT_LIST_DIR}/linux_endpoint.h
  ${CMAKE_CURRENT_LIST_DIR}/linux_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unique_fd.h
  ${CMAKE_CURRENT_LIST_DIR}/netlink_tcp_reader.h
  ${CMAKE_CURRENT_LIST_DIR}/netlink_tcp_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc_tcp_reader.h
  ${CMAKE_CURRENT_LIST_DIR}/proc_tcp_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_node_pool.h
  ${CMAKE_CURRENT_LIST_DIR}/port_node_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_census.h
  ${CMAKE_CURRENT_LIST_DIR}/port_census.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_table_buffer.h
  ${CMAKE_CURRENT_LIST_DIR}/tcp_table_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/census.h
  ${CMAKE_CURRENT_LIST_DIR}/census.cpp
)
