# What the Linux and the Windows builds share: collecting a library's sources by folder, and the
# names of its list in symbols/ (one per line, '#' comments), the one place its exports are named.

function(zel_sources out)
  set(all "")
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  list(FILTER all EXCLUDE REGEX "/gen/")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(zel_listed_symbols lib out)
  set(list_file ${PROJECT_SOURCE_DIR}/symbols/${lib}.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND names ${line})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Files named *_avx2.cpp hold the four-double, fused multiply-add variants of hot loops, chosen
# at run time (core/source/cpu_features.h), so one binary runs everywhere and fast where it can.
# Only they are built with those instructions, and only when the target is x86-64 and the
# compiler takes the flags; FMA contraction is asked for explicitly, since GCC leaves it off in
# the ISO language modes. Sets ZEL_WIDE_VECTORS in the caller's scope to whether they are.
function(zel_wide_vector_sources)
  set(ZEL_WIDE_VECTORS OFF PARENT_SCOPE)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag("-mavx2 -mfma" ZEL_COMPILER_HAS_AVX2_FMA)
  if(NOT ZEL_COMPILER_HAS_AVX2_FMA)
    return()
  endif()
  set(wide ${ARGN})
  list(FILTER wide INCLUDE REGEX "_avx2\\.cpp$")
  if(wide)
    set_property(SOURCE ${wide} APPEND PROPERTY COMPILE_OPTIONS -mavx2 -mfma -ffp-contract=fast)
  endif()
  set(ZEL_WIDE_VECTORS ON PARENT_SCOPE)
endfunction()
