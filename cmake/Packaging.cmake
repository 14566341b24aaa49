# Install rules and the Debian package. Everything lands in the standard
# freedesktop places below the prefix, so that `cmake --install` into any
# prefix gives a tree that runs from there.
include(GNUInstallDirs)

# The packages: pelkora (the programs and their files, the "main"
# component), libpelkora0 and libpelkora-dev (the "library" and "dev"
# components) and python3-pelkora (`import pelkora`, the "python" component)
# when the module is built.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME main)

# The package's revision after the program's version (0.1.0-1): the Debian
# changelog below names the same version.
set(PELKORA_DEBIAN_RELEASE 1)

# Manual pages and the changelog are installed compressed as Debian policy
# asks, "gzip -9n" (no name or time inside, so the same bytes every build).
find_program(GZIP gzip REQUIRED)
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${packaging_dir}/changelog.Debian @ONLY)
function(pelkora_gzipped source output)
  get_filename_component(name ${output} NAME_WLE)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${packaging_dir}/${name}
    COMMAND ${GZIP} -9nf ${packaging_dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
endfunction()
set(gzipped ${packaging_dir}/changelog.Debian.gz ${packaging_dir}/pelkora-cli.1.gz
  ${packaging_dir}/pelkora-file-action.1.gz)
pelkora_gzipped(${packaging_dir}/changelog.Debian ${packaging_dir}/changelog.Debian.gz)
pelkora_gzipped(${PROJECT_SOURCE_DIR}/man/pelkora-cli.1 ${packaging_dir}/pelkora-cli.1.gz)
pelkora_gzipped(${PROJECT_SOURCE_DIR}/man/pelkora-file-action.1 ${packaging_dir}/pelkora-file-action.1.gz)
if(PELKORA_GUI)
  pelkora_gzipped(${PROJECT_SOURCE_DIR}/man/pelkora.1 ${packaging_dir}/pelkora.1.gz)
  list(APPEND gzipped ${packaging_dir}/pelkora.1.gz)
endif()
add_custom_target(packaging_files ALL DEPENDS ${gzipped})

install(TARGETS pelkora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/pelkora-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/pelkora-cli.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pelkora-cli)
# The file managers' actions on archives (Dolphin, Nemo; Nautilus through
# pelkora-file-action nautilus-scripts) and file(1)'s magic for the format.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/pelkora-file-action DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/pelkora-file-action.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/pelkora-servicemenu.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME pelkora.desktop)
install(FILES ${PROJECT_SOURCE_DIR}/data/pelkora-extract-here.nemo_action
  ${PROJECT_SOURCE_DIR}/data/pelkora-extract-to.nemo_action ${PROJECT_SOURCE_DIR}/data/pelkora-open.nemo_action
  DESTINATION ${CMAKE_INSTALL_DATADIR}/nemo/actions)
install(FILES ${PROJECT_SOURCE_DIR}/data/pelkora.magic DESTINATION ${CMAKE_INSTALL_DATADIR}/pelkora)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelkora RENAME copyright)
install(FILES ${packaging_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelkora)
# The JSON Schemas of list's and info's JSON, for the scripts that read it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/list.schema.json ${PROJECT_SOURCE_DIR}/docs/list-line.schema.json
  ${PROJECT_SOURCE_DIR}/docs/info.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelkora)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pelkora)

# libpelkora for other programs: the shared library (the "library"
# component) and what building against it takes (the "dev" component): the
# name without version, the headers, a CMake package giving
# Pelkora::pelkora, and pelkora.pc. Both files find the rest relative to
# where they lie, so any prefix works.
include(CMakePackageConfigHelpers)
set(PELKORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pelkora)
install(TARGETS pelkora_shared EXPORT PelkoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/pelkora DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  FILES_MATCHING PATTERN "*.h")
install(EXPORT PelkoraTargets NAMESPACE Pelkora:: DESTINATION ${PELKORA_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PelkoraConfig.cmake.in
  ${packaging_dir}/PelkoraConfig.cmake INSTALL_DESTINATION ${PELKORA_CMAKE_DIR})
# The SONAME changes with the major version, and so may the API.
write_basic_package_version_file(${packaging_dir}/PelkoraConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${packaging_dir}/PelkoraConfig.cmake ${packaging_dir}/PelkoraConfigVersion.cmake
  DESTINATION ${PELKORA_CMAKE_DIR} COMPONENT dev)
file(RELATIVE_PATH PELKORA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" PELKORA_PC_TO_PREFIX "${PELKORA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/pelkora.pc.in ${packaging_dir}/pelkora.pc @ONLY)
install(FILES ${packaging_dir}/pelkora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
# Each package carries its own copyright, changelog and overrides.
foreach(component library dev)
  set(package libpelkora${PROJECT_VERSION_MAJOR})
  if(component STREQUAL dev)
    set(package libpelkora-dev)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    RENAME copyright COMPONENT ${component})
  install(FILES ${packaging_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/${package}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package} COMPONENT ${component})
endforeach()

# The Python package where Debian's python3 finds it (below the prefix, so
# that `cmake --install --prefix ~/.local` gives a tree for PYTHONPATH), with
# the Debian files every package carries.
if(PELKORA_PYTHON_MODULE)
  set(PELKORA_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
    "Where the pelkora Python package is installed, relative to the prefix")
  install(TARGETS _pelkora LIBRARY DESTINATION ${PELKORA_PYTHON_INSTALL_DIR}/pelkora COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/src/python/pelkora/__init__.py ${PROJECT_SOURCE_DIR}/src/python/pelkora/__init__.pyi
    ${PROJECT_SOURCE_DIR}/src/python/pelkora/py.typed DESTINATION ${PELKORA_PYTHON_INSTALL_DIR}/pelkora COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-pelkora
    RENAME copyright COMPONENT python)
  install(FILES ${packaging_dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-pelkora
    COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/data/debian/python3-pelkora.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME python3-pelkora COMPONENT python)
endif()

if(PELKORA_GUI)
  install(TARGETS pelkora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging_dir}/pelkora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/data/pelkora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/pelkora-big.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${PROJECT_SOURCE_DIR}/data/io.github.pelkora.Pelkora.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/pelkora.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The PNG sizes of the icon theme, drawn from the SVG at build time.
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(icon_pngs)
  foreach(size 16 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/pelkora.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${PROJECT_SOURCE_DIR}/data/icons/pelkora.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/data/icons/pelkora.svg
      COMMENT "Drawing the ${size}px icon")
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${icon_pngs})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelkora)
set(CPACK_PACKAGE_VENDOR "The Pelkora developers")
set(CPACK_PACKAGE_CONTACT "The Pelkora developers <pelkora@users.noreply.github.com>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main)
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME pelkora)
# Each package's description: its summary, then one line each (Debian keeps
# them within 80 characters).
string(JOIN "\n" CPACK_DEBIAN_MAIN_DESCRIPTION
  "List and extract Big file game archives"
  "Pelkora opens game archives in the Big file format, lists every entry and"
  "extracts the selected ones, or all of them, into a folder: folders recreated,"
  "compressed entries decoded, each file stamped with its time. It also packs a"
  "folder into a new archive, and mounts an archive as a read-only folder. It"
  "comes as a window program and as the command-line tool pelkora-cli, with"
  "Extract Here and Extract To actions for Dolphin and Nemo.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PELKORA_DEBIAN_RELEASE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_MAIN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform plugins are loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# fuse3 brings fusermount3, which mount needs as a normal user and umount
# always; the library itself is found by shlibdeps.
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, fuse3")

# libpelkora0 (the shared library, named after its SONAME) and
# libpelkora-dev (headers, CMake package, pelkora.pc), built from the same
# source as pelkora.
list(APPEND CPACK_COMPONENTS_ALL library dev)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libpelkora${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SOURCE pelkora)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# A shlibs file, so that programs built against it depend on it (only this
# package holds a library with a SONAME), and the trigger that has dpkg run
# ldconfig once per installation.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/libpelkora0/triggers)
string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "Library to read Big file game archives"
  "libpelkora opens game archives in the Big file format, lists their entries"
  "and reads each one, decoding compressed entries, into a vector or the"
  "caller's buffer. Every failure comes back as a value, never as a crash:"
  "damaged and hostile archives are refused with a reason."
  "This package holds the shared library.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpelkora-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SOURCE pelkora)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libpelkora${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${PELKORA_DEBIAN_RELEASE})")
string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
  "Library to read Big file game archives - development files"
  "libpelkora opens game archives in the Big file format, lists their entries"
  "and reads each one, decoding compressed entries, into a vector or the"
  "caller's buffer. Every failure comes back as a value, never as a crash."
  "This package holds the C++20 headers, a CMake package (find_package(Pelkora)"
  "gives Pelkora::pelkora) and pelkora.pc for pkg-config.")
if(PELKORA_PYTHON_MODULE)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-pelkora)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE pelkora)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The extension is built for this interpreter's version, as Debian's
  # python3 packages depend on it.
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})")
  string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python module to read, extract and pack Big file game archives"
    "import pelkora lists the entries of game archives in the Big file format,"
    "reads them as bytes or as file objects that decode while they are read,"
    "extracts them by the rules of pelkora-cli and packs files and folders into"
    "new archives or updates existing ones, with the interpreter's lock"
    "released during long work. Failures are raised as pelkora.Error.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
