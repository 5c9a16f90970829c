# The in-kernel counter: the eBPF program is compiled by clang for the BPF
# target, and bpftool turns the object into a skeleton header that embeds it.
find_program(VELLMARK_CLANG NAMES clang clang-16 clang-15 clang-14 REQUIRED)
find_program(VELLMARK_BPFTOOL NAMES bpftool PATHS /usr/sbin /sbin REQUIRED)
pkg_check_modules(LIBBPF REQUIRED IMPORTED_TARGET libbpf)

set(_ebpf_dir ${CMAKE_CURRENT_LIST_DIR})
set(_ebpf_out ${CMAKE_BINARY_DIR}/generated/ebpf)
set(_ebpf_arch_include /usr/include/${CMAKE_LIBRARY_ARCHITECTURE})
file(MAKE_DIRECTORY ${_ebpf_out})
add_custom_command(
  OUTPUT ${_ebpf_out}/flood_count.bpf.o
  COMMAND ${VELLMARK_CLANG} -O2 -g -target bpf -Wall -Werror
          -I${_ebpf_arch_include} -I${_ebpf_dir}
          -c ${_ebpf_dir}/flood_count.bpf.c -o ${_ebpf_out}/flood_count.bpf.o
  DEPENDS ${_ebpf_dir}/flood_count.bpf.c ${_ebpf_dir}/ebpf_tally.h
  COMMENT "Compiling the eBPF flood counter"
  VERBATIM)
add_custom_command(
  OUTPUT ${_ebpf_out}/flood_count.skel.h
  COMMAND ${VELLMARK_BPFTOOL} gen skeleton ${_ebpf_out}/flood_count.bpf.o name flood_count
          > ${_ebpf_out}/flood_count.skel.h
  DEPENDS ${_ebpf_out}/flood_count.bpf.o
  COMMENT "Generating the eBPF skeleton")
add_custom_target(vellmark_ebpf_skeleton DEPENDS ${_ebpf_out}/flood_count.skel.h)

target_sources(vellmark_engine PRIVATE
  ${_ebpf_dir}/ebpf_tally.h
  ${_ebpf_dir}/ebpf_counter.h
  ${_ebpf_dir}/ebpf_counter.cpp
  ${_ebpf_dir}/ebpf_backend.h
  ${_ebpf_dir}/ebpf_backend.cpp
  ${_ebpf_out}/flood_count.skel.h
)
add_dependencies(vellmark_engine vellmark_ebpf_skeleton)
# The generated skeleton is third-party style code: kept out of our warnings.
target_include_directories(vellmark_engine SYSTEM PRIVATE ${_ebpf_out})
target_link_libraries(vellmark_engine PUBLIC PkgConfig::LIBBPF)
