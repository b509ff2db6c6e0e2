# Versions, link checks, install rules and package files of the five shared libraries.
#
# `cmake --install build --prefix <dir>` lays out:
#   <dir>/lib/libchirpa.so.<version> (+ libchirpa.so.<major>, libchirpa.so), libwavra,
#       libwavrahost, libmornref, and libqrt.so
#   <dir>/include/chirpa.h, wavra.h, qrt.h, mornref.h
#   <dir>/lib/cmake/zel/  find_package(zel) with targets zel::chirpa, zel::wavra, zel::wavrahost,
#       zel::qrt, zel::mornref
#   <dir>/lib/pkgconfig/  zel-chirpa.pc, zel-wavra.pc, zel-wavrahost.pc, zel-qrt.pc, zel-mornref.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEL_LIBRARIES chirpa wavra wavrahost qrt mornref)

# Public headers of each library, installed flat into include/. Each is plain C and includes only
# system headers, so a C host compiles it alone or together with the others.
set(ZEL_PUBLIC_HEADERS_chirpa timefreq/exports/chirpa.h)
set(ZEL_PUBLIC_HEADERS_wavra wavelet/wavra.h)
set(ZEL_PUBLIC_HEADERS_wavrahost wavelethost/wavrahost.h)
set(ZEL_PUBLIC_HEADERS_qrt standins/qrt/qrt.h)
set(ZEL_PUBLIC_HEADERS_mornref standins/mornref/mornref.h)

set(ZEL_DESCRIPTION_chirpa
    "Time-frequency analysis for the host (the host provides NumericArrayResize and Min)")
set(ZEL_DESCRIPTION_wavra "Wavelet core")
set(ZEL_DESCRIPTION_wavrahost "Wavelet core on the host's arrays")
set(ZEL_DESCRIPTION_qrt "Stand-in for the host run-time: host arrays, NumericArrayResize, Min")
set(ZEL_DESCRIPTION_mornref "Stand-in for the reference library")

# The build tree mirrors the installed include/ folder (links to the sources), so a project that
# adds this one as a subdirectory includes the headers by the same names as an installed one.
set(ZEL_BUILD_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${ZEL_BUILD_INCLUDE_DIR})
set(ZEL_PUBLIC_HEADERS "")
foreach(lib ${ZEL_LIBRARIES})
  foreach(header ${ZEL_PUBLIC_HEADERS_${lib}})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${ZEL_BUILD_INCLUDE_DIR}/${name} SYMBOLIC)
    list(APPEND ZEL_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
endforeach()

foreach(lib ${ZEL_LIBRARIES})
  target_include_directories(${lib} INTERFACE $<BUILD_INTERFACE:${ZEL_BUILD_INCLUDE_DIR}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  set_target_properties(${lib} PROPERTIES EXPORT_NAME ${lib})
  add_library(zel::${lib} ALIAS ${lib})
endforeach()

# File names and sonames: libchirpa.so.0.1.0 with soname libchirpa.so.0, and the development
# link libchirpa.so that hosts load. libqrt keeps the plain soname libqrt.so: it stands for the
# host run-time, which a library looks for among the loaded modules by that very name.
foreach(lib chirpa wavra wavrahost mornref)
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR})
endforeach()
# libwavrahost finds libwavra and libmornref beside itself, wherever the prefix is.
set_target_properties(wavrahost PROPERTIES INSTALL_RPATH "$ORIGIN")

# Every symbol a library uses is defined by the libraries it links (-z defs), so a missing
# function shows at link time rather than when the host loads the library. Not under the
# sanitizers, whose run-time the executable provides. libchirpa itself cannot be linked so: it
# leaves NumericArrayResize and Min for the host process. A twin of it, linked from the same
# objects with the host run-time stand-in and never installed, holds it to the same rule: any
# other undefined symbol stops the build.
if(NOT ZEL_SANITIZE)
  foreach(lib wavra wavrahost qrt mornref)
    target_link_options(${lib} PRIVATE -Wl,-z,defs)
  endforeach()
  if(PROJECT_IS_TOP_LEVEL)
    get_target_property(chirpa_objects chirpa SOURCES)
    get_target_property(chirpa_libs chirpa LINK_LIBRARIES)
    add_library(chirpa_defs_check SHARED ${chirpa_objects})
    target_link_libraries(chirpa_defs_check PRIVATE ${chirpa_libs} qrt)
    target_link_options(chirpa_defs_check PRIVATE -Wl,-z,defs)
    set_target_properties(chirpa_defs_check PROPERTIES LIBRARY_OUTPUT_DIRECTORY
                                                       ${PROJECT_BINARY_DIR}/link_checks)
  endif()
endif()

install(TARGETS ${ZEL_LIBRARIES} EXPORT zelTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ZEL_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package: find_package(zel [version] [COMPONENTS chirpa ...]).
set(ZEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zel)
install(EXPORT zelTargets NAMESPACE zel:: DESTINATION ${ZEL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zelConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/zelConfig.cmake
                              INSTALL_DESTINATION ${ZEL_CMAKE_DIR})
# Before 1.0 a minor version may change the binary interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/zelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/zelConfig.cmake
              ${PROJECT_BINARY_DIR}/package/zelConfigVersion.cmake
        DESTINATION ${ZEL_CMAKE_DIR})

# pkg-config files, one per library. The prefix is found from the file's own place, so the files
# stay right for any --prefix given at install time.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(ZEL_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(ZEL_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(ZEL_PC_PREFIX "\${pcfiledir}")
  string(REPLACE "/" ";" parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(part ${parts})
    string(APPEND ZEL_PC_PREFIX "/..")
  endforeach()
  set(ZEL_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(ZEL_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(ZEL_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
foreach(lib ${ZEL_LIBRARIES})
  set(ZEL_PC_NAME zel-${lib})
  set(ZEL_PC_LIB ${lib})
  set(ZEL_PC_DESCRIPTION ${ZEL_DESCRIPTION_${lib}})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zel.pc.in ${PROJECT_BINARY_DIR}/package/zel-${lib}.pc
                 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/zel-${lib}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
