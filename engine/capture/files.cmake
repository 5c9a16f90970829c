# Files of engine/capture (target_sources on vellmark_engine), with the thread
# base of engine/thread and the address look-ups of engine/net they rest on.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/link_layer.h
  ${CMAKE_CURRENT_LIST_DIR}/capture_status.h
  ${CMAKE_CURRENT_LIST_DIR}/capture_worker.h
  ${CMAKE_CURRENT_LIST_DIR}/capture_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_file_replay.h
  ${CMAKE_CURRENT_LIST_DIR}/capture_file_replay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../thread/multi_thread.h
  ${CMAKE_CURRENT_LIST_DIR}/../thread/multi_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../net/local_interface.h
  ${CMAKE_CURRENT_LIST_DIR}/../net/local_interface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../net/main_address.h
  ${CMAKE_CURRENT_LIST_DIR}/../net/main_address.cpp
)

find_package(PkgConfig REQUIRED)
pkg_check_modules(PCAP REQUIRED IMPORTED_TARGET libpcap)
find_package(Threads REQUIRED)
target_link_libraries(vellmark_engine PUBLIC PkgConfig::PCAP Threads::Threads)

# The capture backends behind one interface: libpcap, or counting in the kernel.
target_sources(vellmark_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/capture_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/capture_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcap_backend.h
  ${CMAKE_CURRENT_LIST_DIR}/pcap_backend.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/ebpf/files.cmake)
