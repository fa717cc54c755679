# The product runs on any i686; only the translation units of the MMX, SSE2 and
# AVX2 forms may use those instruction sets, and they are reached through the
# rule of choice alone. Call vk_simd_sources(mmx|sse2|avx2 files...) for them.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  set(VK_BASELINE_FLAGS -march=i686 -mtune=generic -mno-mmx -mno-sse)
  add_compile_options(${VK_BASELINE_FLAGS})
endif()

function(vk_simd_sources isa)
  if(isa STREQUAL "mmx")
    set(flags -mmmx)
  elseif(isa STREQUAL "sse2")
    set(flags -mmmx -msse -msse2)
  elseif(isa STREQUAL "avx2")
    set(flags -mmmx -msse -msse2 -mavx -mavx2)
    if(WIN32)
      # Windows keeps its stack 16-byte aligned only, and GCC still spills
      # 32-byte registers there with aligned moves: have the assembler make
      # every such move an unaligned one.
      list(APPEND flags -Wa,-muse-unaligned-vector-move)
    endif()
  else()
    message(FATAL_ERROR "unknown instruction set ${isa}")
  endif()
  # x86-64 has SSE2 in its baseline, but AVX2 is every build's own addition; on
  # the 32-bit baseline the -mno-* must not win over the form's own flags.
  if(VK_BASELINE_FLAGS OR isa STREQUAL "avx2")
    list(JOIN flags " " joined)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_FLAGS "${joined}")
  endif()
endfunction()
