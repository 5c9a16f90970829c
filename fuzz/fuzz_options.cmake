# The libFuzzer configuration (-DVELLMARK_FUZZ=ON with clang++): every
# Vellmark target is built with coverage feedback and ASan+UBSan, the fuzz
# targets link libFuzzer's main. Windows, tests and benchmarks stay out.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELLMARK_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
endif()
set(VELLMARK_GUI OFF CACHE BOOL "" FORCE)
set(VELLMARK_TESTS OFF CACHE BOOL "" FORCE)
set(VELLMARK_BENCH OFF CACHE BOOL "" FORCE)
if(NOT VELLMARK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELLMARK_FUZZ brings its own sanitizers; leave VELLMARK_SANITIZE empty")
endif()
# UB stops the run like a crash, so libFuzzer keeps the input that caused it.
set(VELLMARK_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -g)
add_compile_options(${VELLMARK_FUZZ_FLAGS} -fsanitize=fuzzer-no-link)
add_link_options(${VELLMARK_FUZZ_FLAGS})
