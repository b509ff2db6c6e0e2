# The Windows cross builds (cmake/mingw-w64-*.cmake): wavra.dll for 64-bit and 32-bit x86,
# wavrahost.dll for 64-bit, the two stand-ins (qrt.dll, mornref.dll) that its tests load, and the
# test programs of the wavelet core, the numerical core (its wavra build), the wrapper and the
# stand-ins, run under Wine by ctest. libchirpa is a Linux library and is not built here.
#
# Each DLL exports exactly its list in symbols/ through a module-definition file written from
# that list (the counterpart of the linker version script of the Linux build), and comes with its
# import library (<name>.dll.a). BLAS and LAPACK come from tools/scripts/build_windows_lapack.sh,
# whose output folder is ZEL_WINDOWS_LAPACK_DIR.

set(ZEL_WINDOWS_LAPACK_DIR "" CACHE PATH
    "Output folder of tools/scripts/build_windows_lapack.sh for this architecture")
if(NOT EXISTS "${ZEL_WINDOWS_LAPACK_DIR}/lib/libzel_lapack.a")
  message(FATAL_ERROR "ZEL_WINDOWS_LAPACK_DIR must name the output of "
                      "tools/scripts/build_windows_lapack.sh (no lib/libzel_lapack.a in "
                      "'${ZEL_WINDOWS_LAPACK_DIR}')")
endif()
# The reference routines are Fortran: their run-time comes with the compiler, linked statically.
set(ZEL_MATH_LIBS ${ZEL_WINDOWS_LAPACK_DIR}/lib/libzel_lapack.a gfortran quadmath
                  Threads::Threads)
set(ZEL_WINDOWS_64 OFF)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZEL_WINDOWS_64 ON)
endif()

# DLLs beside the test programs, where Windows looks for a program's DLLs first.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_SHARED_LIBRARY_PREFIX "")

include(${CMAKE_CURRENT_LIST_DIR}/ZelSources.cmake)

# symbols/<lib>.txt as a module-definition file: the DLL's export table is exactly the list.
function(zel_def_file lib out)
  zel_listed_symbols(${lib} names)
  set(text "EXPORTS\n")
  foreach(name ${names})
    string(APPEND text "    ${name}\n")
  endforeach()
  set(def ${CMAKE_BINARY_DIR}/${lib}.def)
  file(WRITE ${def} "${text}")
  set(${out} ${def} PARENT_SCOPE)
endfunction()

function(zel_dll name)
  cmake_parse_arguments(ARG "" "SYMBOLS" "SOURCES;LIBS" ${ARGN})
  zel_def_file(${ARG_SYMBOLS} def)
  add_library(${name} SHARED ${ARG_SOURCES} ${def})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # The import library carries the DLL's name: wavra.dll.a, found by -lwavra as on Windows.
  set_target_properties(${name} PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
endfunction()

include_directories(SYSTEM ${ZEL_WINDOWS_LAPACK_DIR}/include)
# M_PI and the other constants of <cmath>, which glibc declares by default and the Windows C
# run-time only on request.
add_compile_definitions(_USE_MATH_DEFINES)

zel_sources(core_src core/source)
add_library(core_wavra OBJECT ${core_src})
target_include_directories(core_wavra PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(core_wavra PUBLIC ZEL_CORE_VARIANT_WAVRA=1)
add_library(core_wavra_static STATIC $<TARGET_OBJECTS:core_wavra>)
target_include_directories(core_wavra_static PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(core_wavra_static PUBLIC ${ZEL_MATH_LIBS})
target_compile_definitions(core_wavra_static PUBLIC ZEL_CORE_VARIANT_WAVRA=1)

# wavra.dll: the wavelet core, 64-bit and 32-bit from the same sources.
zel_sources(wavra_src wavelet)
add_library(wavra_objs OBJECT ${wavra_src})
target_include_directories(wavra_objs PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(wavra_objs PUBLIC ZEL_CORE_VARIANT_WAVRA=1)
zel_dll(wavra SYMBOLS libwavra
        SOURCES $<TARGET_OBJECTS:wavra_objs> $<TARGET_OBJECTS:core_wavra> LIBS ${ZEL_MATH_LIBS})
add_library(wavra_static STATIC $<TARGET_OBJECTS:wavra_objs> $<TARGET_OBJECTS:core_wavra>)
target_include_directories(wavra_static PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(wavra_static PUBLIC ${ZEL_MATH_LIBS})

# The stand-ins: qrt.dll is the name under which the wrapper finds an already-loaded host
# run-time.
zel_sources(qrt_src standins/qrt)
zel_dll(qrt SYMBOLS libqrt SOURCES ${qrt_src})
zel_sources(mornref_src standins/mornref)
zel_dll(mornref SYMBOLS libmornref SOURCES ${mornref_src} LIBS Threads::Threads)

set(ZEL_WINDOWS_DLLS wavra qrt mornref)
if(ZEL_WINDOWS_64)
  # wavrahost.dll: 64-bit only; imports wavra.dll and mornref.dll, binds the host's
  # NumericArrayResize through the Windows module API and reports failures in a message box.
  zel_sources(hostarrays_src hostarrays)
  zel_sources(wavrahost_src wavelethost)
  add_library(wavrahost_objs OBJECT ${wavrahost_src} ${hostarrays_src}
                                    ${PROJECT_SOURCE_DIR}/core/source/memory/allocation.cpp)
  target_include_directories(wavrahost_objs PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(wavrahost_objs PUBLIC ZEL_CORE_VARIANT_WAVRA=1)
  zel_dll(wavrahost SYMBOLS libwavrahost SOURCES $<TARGET_OBJECTS:wavrahost_objs>
          LIBS wavra mornref user32 Threads::Threads)
  add_library(wavrahost_static STATIC $<TARGET_OBJECTS:wavrahost_objs>)
  target_include_directories(wavrahost_static PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(wavrahost_static PUBLIC wavra mornref user32 Threads::Threads)
  list(APPEND ZEL_WINDOWS_DLLS wavrahost)
endif()

if(ZEL_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
