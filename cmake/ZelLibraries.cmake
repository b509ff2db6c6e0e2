# Targets of the five shared libraries and of the static archives that tests link.
#
# Every library's sources are collected by folder, so a new file is built by placing it in the
# folder its subsystem lives in. Each library's code is an OBJECT library, linked once into the
# shared object (exports limited by the list in symbols/) and once into a static archive through
# which the unit tests reach internal functions and the allocation fault switch.

include(${CMAKE_CURRENT_LIST_DIR}/ZelSources.cmake)

# Writes a linker version script from symbols/<lib>.txt (one name per line, '#' comments), so
# that the list is the one place where a library's exports are named.
function(zel_version_script lib out)
  zel_listed_symbols(${lib} names)
  set(globals "")
  foreach(name ${names})
    string(APPEND globals "    ${name};\n")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/${lib}.map)
  if(globals)
    file(WRITE ${script} "{\n  global:\n${globals}  local: *;\n};\n")
  else()
    file(WRITE ${script} "{\n  local: *;\n};\n")
  endif()
  set(${out} ${script} PARENT_SCOPE)
endfunction()

# An OBJECT library over the given sources; when there are none yet, no target is made and the
# name is simply left out of the libraries that would use it.
function(zel_object_library name)
  if(NOT ARGN)
    return()
  endif()
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

function(zel_shared_library name)
  cmake_parse_arguments(ARG "" "" "OBJECTS;LIBS" ${ARGN})
  set(objects "")
  foreach(obj ${ARG_OBJECTS})
    if(TARGET ${obj})
      list(APPEND objects $<TARGET_OBJECTS:${obj}>)
    endif()
  endforeach()
  zel_version_script(lib${name} script)
  add_library(${name} SHARED ${objects})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--version-script=${script})
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${script})
  add_library(${name}_static STATIC ${objects})
  target_include_directories(${name}_static PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_static PUBLIC ${ARG_LIBS})
endfunction()

set(ZEL_MATH_LIBS ${LAPACK_LIBRARIES} ${BLAS_LIBRARIES} Threads::Threads m)

# Numerical core: one source, built once per library. libwavra's build differs in a few
# algorithms (see core/source/variant.h).
zel_sources(core_src core/source)
zel_object_library(core_chirpa ${core_src})
target_compile_definitions(core_chirpa PUBLIC ZEL_CORE_VARIANT_CHIRPA=1)
zel_object_library(core_wavra ${core_src})
target_compile_definitions(core_wavra PUBLIC ZEL_CORE_VARIANT_WAVRA=1)
foreach(variant chirpa wavra)
  add_library(core_${variant}_static STATIC $<TARGET_OBJECTS:core_${variant}>)
  target_include_directories(core_${variant}_static PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(core_${variant}_static PUBLIC ${ZEL_MATH_LIBS})
  string(TOUPPER ${variant} upper)
  target_compile_definitions(core_${variant}_static PUBLIC ZEL_CORE_VARIANT_${upper}=1)
endforeach()

# Stand-ins for the host process.
zel_sources(qrt_src standins/qrt)
add_library(qrt SHARED ${qrt_src})
target_include_directories(qrt PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
zel_version_script(libqrt qrt_script)
target_link_options(qrt PRIVATE -Wl,--version-script=${qrt_script})

zel_sources(mornref_src standins/mornref)
add_library(mornref SHARED ${mornref_src})
target_include_directories(mornref PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
target_link_libraries(mornref PRIVATE Threads::Threads)
zel_version_script(libmornref mornref_script)
target_link_options(mornref PRIVATE -Wl,--version-script=${mornref_script})

# Host arrays: layout, sizing through the host's memory manager and the entry-point boundary,
# built into each library that hands arrays to the host (each provides HostResizeFunction).
zel_sources(hostarrays_src hostarrays)
zel_object_library(hostarrays_objs ${hostarrays_src})

# libchirpa: time-frequency analysis on its own FFT engine. NumericArrayResize and Min are
# left undefined: the host process provides them when it loads the library.
zel_sources(chirpa_src timefreq fft)
zel_wide_vector_sources(${chirpa_src})
# The FFT's four-lane kernels (fft/kernels/radix<p>_avx2.cpp) are generated for AVX2 alone:
# targets without it (the 32-bit ARM build) leave them out and run the two-lane kernels at every
# level.
if(NOT ZEL_WIDE_VECTORS)
  list(FILTER chirpa_src EXCLUDE REGEX "/fft/kernels/radix[0-9]+_avx2\\.cpp$")
endif()
zel_object_library(chirpa_objs ${chirpa_src})
if(TARGET chirpa_objs)
  target_compile_definitions(chirpa_objs PUBLIC ZEL_CORE_VARIANT_CHIRPA=1)
  if(ZEL_WIDE_VECTORS)
    target_compile_definitions(chirpa_objs PRIVATE ZEL_FFT_AVX2_KERNELS=1)
  endif()
endif()
# The same kernels built a second time with AVX-512VL, for its level: the same four-lane code with
# 32 vector registers, so that the bodies of the large radices stop spilling.
set(chirpa_kernels512 "")
if(ZEL_WIDE_VECTORS)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag("-mavx2 -mfma -mavx512f -mavx512vl" ZEL_COMPILER_HAS_AVX512VL)
  if(ZEL_COMPILER_HAS_AVX512VL)
    set(kernels512_src ${chirpa_src})
    list(FILTER kernels512_src INCLUDE REGEX "/fft/kernels/radix[0-9]+_avx2\\.cpp$")
    zel_object_library(chirpa_kernels512 ${kernels512_src})
    target_compile_options(chirpa_kernels512 PRIVATE -mavx512f -mavx512vl)
    target_compile_definitions(chirpa_objs PRIVATE ZEL_FFT_AVX512_KERNELS=1)
    set(chirpa_kernels512 chirpa_kernels512)
  endif()
endif()
zel_shared_library(chirpa OBJECTS chirpa_objs ${chirpa_kernels512} hostarrays_objs core_chirpa
                   LIBS ${ZEL_MATH_LIBS})

# libwavra: the wavelet core.
zel_sources(wavra_src wavelet)
zel_object_library(wavra_objs ${wavra_src})
if(TARGET wavra_objs)
  target_compile_definitions(wavra_objs PUBLIC ZEL_CORE_VARIANT_WAVRA=1)
endif()
zel_shared_library(wavra OBJECTS wavra_objs core_wavra LIBS ${ZEL_MATH_LIBS})

# libwavrahost: adapts libwavra to host arrays; binds NumericArrayResize at run time.
zel_sources(wavrahost_src wavelethost)
zel_object_library(wavrahost_objs ${wavrahost_src})
if(TARGET wavrahost_objs)
  target_compile_definitions(wavrahost_objs PUBLIC ZEL_CORE_VARIANT_WAVRA=1)
endif()
add_library(wavrahost_alloc OBJECT ${PROJECT_SOURCE_DIR}/core/source/memory/allocation.cpp)
target_include_directories(wavrahost_alloc PUBLIC ${PROJECT_SOURCE_DIR})
zel_shared_library(wavrahost OBJECTS wavrahost_objs hostarrays_objs wavrahost_alloc
                   LIBS wavra mornref ${CMAKE_DL_LIBS} Threads::Threads)
