# Blits, row kernels and blend tables, part of tavi_graphics. Every
# instruction set is built and the one in use is chosen at run time, so only
# the AVX2 and AVX-512 units get their instruction sets.
target_sources(tavi_graphics PRIVATE
  blit.cpp
  blend_tables.cpp
  kernels_scalar.cpp
  kernels_dispatch.cpp
  transition_scalar.cpp
  transition_dispatch.cpp
)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  target_sources(tavi_graphics PRIVATE simd/kernels_sse2.cpp simd/kernels_avx2.cpp
    simd/transition_sse2.cpp simd/transition_avx2.cpp simd/kernels_avx512.cpp simd/transition_avx512.cpp)
  set_source_files_properties(simd/kernels_avx2.cpp simd/transition_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
  set_source_files_properties(simd/kernels_avx512.cpp simd/transition_avx512.cpp
    PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512bw")
endif()
