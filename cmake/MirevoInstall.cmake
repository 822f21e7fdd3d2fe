# What `cmake --install` puts under the prefix, and the Debian packages CPack
# makes of it (`cpack -G DEB` in the build folder):
#   bin/      Mirevo, mirevo-sensor-sim
#   lib/<multiarch>/  libmirevo_sensor.so, libmirevo_cloud.so, libParvex.so
#             (with SONAME links), their CMake package and pkg-config files
#   include/mirevo/  the public headers, in the source tree's layout
#   share/    the desktop entry, the icon, the manual pages, and per package
#             its copyright and changelog under doc/
# One component per Debian package: "runtime" (mirevo: the programs), one per
# library named after its SONAME (libmirevo-sensor1, libmirevo-cloud1,
# libparvex1) and "dev" (mirevo-dev: headers, the unversioned library links,
# CMake and pkg-config files).
#
# Debian's multiarch folder for the libraries whatever the prefix, as Debian
# builds its own packages (GNUInstallDirs chooses it by itself only for a
# prefix of /usr, the packages' prefix, known here only when CPack runs).
# A build folder configured before kept GNUInstallDirs' own default "lib";
# a folder given on the command line is kept.
get_property(MIREVO_LIBDIR_HELP CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
if(CMAKE_LIBRARY_ARCHITECTURE AND
   (NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR MIREVO_LIBDIR_HELP STREQUAL "Object code libraries (lib)"))
  set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries" FORCE)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MIREVO_LIBRARIES mirevo_sensor mirevo_cloud Parvex)
set(MIREVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Mirevo)
set(MIREVO_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/mirevo)

# The public headers include each other by their path in the source tree
# ("sensor_interface/..."), so they keep that layout below include/mirevo and
# both include/ and include/mirevo are on a caller's include path: the caller
# writes #include <mirevo/sensor_interface/registry/hvq5_api.h>.
set(MIREVO_PUBLIC_HEADERS_mirevo_sensor
  sensor_interface/hvq5_export.h
  sensor_interface/status_codes.h
  sensor_interface/command/search_exports.h
  sensor_interface/data_channel/batch_records.h
  sensor_interface/registry/batch_exports_api.h
  sensor_interface/registry/batch_handlers_api.h
  sensor_interface/registry/hvq5_api.h
  sensor_interface/registry/hvq5_measure_api.h
  sensor_interface/registry/hvq5_open_api.h
  sensor_interface/registry/hvq5_rc.h
  sensor_interface/registry/hvq5_setting_api.h
  sensor_interface/settings/batch_status.h
  sensor_interface/settings/hvq5_settings.h
  sensor_interface/settings/setting_address.h
  sensor_interface/settings/stop_watch.h)
set(MIREVO_PUBLIC_HEADERS_mirevo_cloud
  views/height/cloud/kx_common.h
  views/height/cloud/kx_export.h
  views/height/cloud/kx_point_cloud.h)
set(MIREVO_PUBLIC_HEADERS_Parvex
  gradient_filter/parvex.h)

# One SONAME per library: a later release with another interface installs
# beside this one.
set(MIREVO_SOVERSION 1)
set_target_properties(mirevo_sensor PROPERTIES EXPORT_NAME sensor)
set_target_properties(mirevo_cloud PROPERTIES EXPORT_NAME cloud)
# Each library's component is its Debian package, named after its SONAME.
set(MIREVO_PACKAGE_mirevo_sensor libmirevo-sensor${MIREVO_SOVERSION})
set(MIREVO_PACKAGE_mirevo_cloud libmirevo-cloud${MIREVO_SOVERSION})
set(MIREVO_PACKAGE_Parvex libparvex${MIREVO_SOVERSION})
foreach(library IN LISTS MIREVO_LIBRARIES)
  set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${MIREVO_SOVERSION})
  install(TARGETS ${library} EXPORT MirevoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT ${MIREVO_PACKAGE_${library}} NAMELINK_COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${MIREVO_HEADER_DIR})
  foreach(header IN LISTS MIREVO_PUBLIC_HEADERS_${library})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${MIREVO_HEADER_DIR}/${folder} COMPONENT dev)
  endforeach()
endforeach()

# The programs find the libraries of this project beside them, wherever the
# prefix is.
set(MIREVO_PROGRAMS Mirevo mirevo-sensor-sim)
file(RELATIVE_PATH MIREVO_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(${MIREVO_PROGRAMS} PROPERTIES INSTALL_RPATH "$ORIGIN/${MIREVO_BIN_TO_LIB}")
install(TARGETS ${MIREVO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Every file `cmake --install` takes from the build folder: the programs and
# the libraries (the rest is written when the build is configured or
# installed). scripts/run-with-simulator builds it, so an install right after
# that script finds them all.
add_custom_target(mirevo_install_files)
add_dependencies(mirevo_install_files ${MIREVO_PROGRAMS} ${MIREVO_LIBRARIES})
install(FILES ${PROJECT_SOURCE_DIR}/res/mirevo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/res/logo.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME mirevo.png COMPONENT runtime)

# Compressed as Debian ships them (gzip -9n: no name, no time stamp, so the
# same sources give the same bytes).
function(mirevo_gzip source target)
  get_filename_component(folder ${target} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${source}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The manual pages of both programs.
foreach(program IN LISTS MIREVO_PROGRAMS)
  mirevo_gzip(${PROJECT_SOURCE_DIR}/res/man/${program}.1 ${PROJECT_BINARY_DIR}/install/man/${program}.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/install/man/${program}.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()

# Every package's copyright and changelog in share/doc/<package>. The
# changelog is dated when the build is configured (SOURCE_DATE_EPOCH, when
# set, fixes the date).
set(MIREVO_DEB_SOURCE mirevo)
string(TIMESTAMP MIREVO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_PACKAGE_CONTACT "Mirevo developers <mirevo@example.org>")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/install/debian/changelog @ONLY)
mirevo_gzip(${PROJECT_BINARY_DIR}/install/debian/changelog ${PROJECT_BINARY_DIR}/install/debian/changelog.gz)
set(MIREVO_PACKAGES mirevo mirevo-dev)
foreach(library IN LISTS MIREVO_LIBRARIES)
  list(APPEND MIREVO_PACKAGES ${MIREVO_PACKAGE_${library}})
endforeach()
foreach(package IN LISTS MIREVO_PACKAGES)
  set(component ${package})
  if(package STREQUAL "mirevo")
    set(component runtime)
  elseif(package STREQUAL "mirevo-dev")
    set(component dev)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/install/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# find_package(Mirevo): Mirevo::sensor, Mirevo::cloud, Mirevo::Parvex.
install(EXPORT MirevoTargets NAMESPACE Mirevo:: DESTINATION ${MIREVO_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MirevoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/MirevoConfig.cmake INSTALL_DESTINATION ${MIREVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/MirevoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/MirevoConfig.cmake ${PROJECT_BINARY_DIR}/install/MirevoConfigVersion.cmake
  DESTINATION ${MIREVO_CMAKE_DIR} COMPONENT dev)

# pkg-config: mirevo-sensor, mirevo-cloud, mirevo-parvex. They name the
# prefix they are installed under in plain folders (-I/usr/include/mirevo,
# which pkg-config leaves out for /usr as a system folder), so they are
# written when they are installed: made from templates that configuring the
# build leaves in the build folder, into a temporary folder of their own,
# never into the build folder, which the user who installs may not be
# allowed to write.
set(MIREVO_PC_TEMPLATES "")
function(mirevo_pkg_config name library description requires cflags)
  set(MIREVO_PC_NAME ${name})
  set(MIREVO_PC_LIBRARY ${library})
  set(MIREVO_PC_DESCRIPTION ${description})
  set(MIREVO_PC_REQUIRES ${requires})
  set(MIREVO_PC_CFLAGS ${cflags})
  set(MIREVO_PC_PREFIX "@MIREVO_PC_PREFIX@")
  set(template ${PROJECT_BINARY_DIR}/install/${name}.pc.in)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/mirevo.pc.in ${template} @ONLY)
  set(MIREVO_PC_TEMPLATES ${MIREVO_PC_TEMPLATES} ${template} PARENT_SCOPE)
endfunction()
mirevo_pkg_config(mirevo-sensor mirevo_sensor
  "Line-laser profile sensors on Ethernet: search, open, settings, profiles and batches" "" "")
# kx_point_cloud.h takes PCL's point types; Debian's PCL is built as C++14 and
# a caller must keep its Eigen allocation (see views/height/cloud).
mirevo_pkg_config(mirevo-cloud mirevo_cloud
  "Height-map images and clouds, their CSV, TIFF, PCD and PLY files" "opencv4 pcl_common"
  "-DEIGEN_HAS_CXX17_OVERALIGN=0")
mirevo_pkg_config(mirevo-parvex Parvex
  "Gradient outlier filter for height images" "" "")
# A relative --prefix is taken from the working folder, as for every other
# file.
install(CODE "
  get_filename_component(MIREVO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  execute_process(COMMAND mktemp -d -t mirevo-pkgconfig.XXXXXX OUTPUT_VARIABLE staging
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"no temporary folder for the pkg-config files (TMPDIR: '\$ENV{TMPDIR}')\")
  endif()
  set(files \"\")
  foreach(template IN ITEMS ${MIREVO_PC_TEMPLATES})
    get_filename_component(name \"\${template}\" NAME_WLE)
    configure_file(\"\${template}\" \"\${staging}/\${name}\" @ONLY)
    list(APPEND files \"\${staging}/\${name}\")
  endforeach()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE FILES \${files})
  file(REMOVE_RECURSE \"\${staging}\")" COMPONENT dev)

set(CPACK_PACKAGE_NAME mirevo)
set(CPACK_PACKAGE_VENDOR "Mirevo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The install runs with the packages' prefix itself (into a staging DESTDIR),
# so what is written at install time names /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The run-time dependencies come from the libraries the programs and
# libraries link (dpkg-shlibdeps); each library package states its SONAME in
# its shlibs file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(MIREVO_LIBRARY_PACKAGES "")
set(MIREVO_LIBRARY_DEPENDS "")
set(MIREVO_DESCRIPTION_mirevo_sensor "line-laser profile sensors: the sensor interface
The shared library libmirevo_sensor finds line-laser profile sensors on
Ethernet, opens them, reads and writes their settings and receives their
profiles and batches, for Mirevo and for other programs.")
set(MIREVO_DESCRIPTION_mirevo_cloud "line-laser profile sensors: height-map images and clouds
The shared library libmirevo_cloud holds height-map images and clouds of
line-laser profile sensors and reads and writes them as CSV, TIFF, PCD and
PLY files.")
set(MIREVO_DESCRIPTION_Parvex "gradient outlier filter for height images
The shared library libParvex removes outliers from height images of
line-laser profile sensors by their gradients.")
foreach(library IN LISTS MIREVO_LIBRARIES)
  set(package ${MIREVO_PACKAGE_${library}})
  string(TOUPPER ${package} component)
  list(APPEND CPACK_COMPONENTS_ALL ${package})
  list(APPEND MIREVO_LIBRARY_DEPENDS "${package} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${component}_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_${component}_DESCRIPTION "${MIREVO_DESCRIPTION_${library}}")
  # ldconfig runs through dpkg's trigger instead of maintainer scripts:
  # CPack writes its own postinst and postrm calling ldconfig unless the
  # control files name theirs, so the two names below lead to no file and the
  # packages carry no maintainer scripts (apt remove leaves nothing behind).
  set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${PROJECT_BINARY_DIR}/install/debian/no-scripts/postinst ${PROJECT_BINARY_DIR}/install/debian/no-scripts/postrm)
endforeach()
list(JOIN MIREVO_LIBRARY_DEPENDS ", " MIREVO_LIBRARY_DEPENDS)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME mirevo)
# OpenCV's image codecs are loaded when first used (platform/image_codecs.cpp),
# so no linked library names them: the runtime package names their package.
get_target_property(MIREVO_IMGCODECS_FILE opencv_imgcodecs IMPORTED_LOCATION_RELEASE)
set(MIREVO_IMGCODECS_PACKAGE "libopencv-imgcodecs${OpenCV_VERSION_MAJOR}${OpenCV_VERSION_MINOR}")
find_program(MIREVO_DPKG_QUERY dpkg-query)
if(MIREVO_DPKG_QUERY AND MIREVO_IMGCODECS_FILE)
  execute_process(COMMAND ${MIREVO_DPKG_QUERY} -S ${MIREVO_IMGCODECS_FILE}
    OUTPUT_VARIABLE MIREVO_IMGCODECS_OWNER ERROR_QUIET RESULT_VARIABLE MIREVO_IMGCODECS_QUERY)
  if(MIREVO_IMGCODECS_QUERY EQUAL 0 AND MIREVO_IMGCODECS_OWNER MATCHES "^([^:]+):")
    set(MIREVO_IMGCODECS_PACKAGE ${CMAKE_MATCH_1})
  endif()
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${MIREVO_IMGCODECS_PACKAGE}")
# The programs link the interface statically, so the shared libraries are
# only recommended: they come along for other programs that drive sensors.
# Qt's own texts of the file dialogs and message boxes in Chinese.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "${MIREVO_LIBRARY_DEPENDS}, qttranslations5-l10n")
# Descriptions: the first line is the summary.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "line-laser 3D profile sensors on Ethernet
Mirevo finds and connects line-laser profile sensors, edits their settings,
shows live profiles, camera images and batches as height maps and clouds,
and exports them. The package holds the program and the sensor simulator
mirevo-sensor-sim.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME mirevo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The headers take OpenCV core and PCL's point types (kx_point_cloud.h).
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${MIREVO_LIBRARY_DEPENDS}, libopencv-dev, libpcl-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "line-laser 3D profile sensors on Ethernet: development files
Public headers, CMake package (find_package(Mirevo): Mirevo::sensor,
Mirevo::cloud, Mirevo::Parvex) and pkg-config files (mirevo-sensor,
mirevo-cloud, mirevo-parvex) of the Mirevo libraries.")
include(CPack)

# An install writes only into its prefix (and DESTDIR): the list of the
# installed files that CMake writes into the build folder last
# (install_manifest.txt) is left out, since the build folder may be
# read-only or another user's. The last install rule of the project.
install(CODE "return()" ALL_COMPONENTS)
