# Installing and packaging. The programs and the driver libraries install
# themselves; this adds the desktop entry and the icon, and builds Debian
# packages with `cpack -G DEB` in a build directory, one per component:
#
#   cardbench            the programs, desktop entry and icon
#   liblorvan1-standin   libLORVAN.so.1 simulating two cards   (priority 10)
#   liblorvan1-hardware  libLORVAN.so.1 driving real cards     (priority 50)
#   python3-cardbench    the Python module, for Debian's python3
#
# Both libraries register themselves with update-alternatives for
# /usr/lib/<multiarch>/libLORVAN.so.1, so the user switches between them
# without rebuilding; installing the hardware build makes it the default.
# No ldconfig trigger: each library sits in a directory of its own that
# ldconfig does not scan, and the link to the one in use is in the
# multiarch directory, which the dynamic loader searches without a cache.
#
# On Windows `cpack -G ZIP` makes one ZIP instead.
#
# cardbench is released under the MIT licence (LICENSE): the ZIP holds it as
# LICENSE.txt, and each Debian package as its DEP-5 copyright file.

if(WIN32)
  # A ZIP to unpack anywhere: cardbench.exe (the window), cardbench-cli.exe,
  # the stand-in LORVAN.dll beside them, and a README that says how to put
  # the vendor's DLL in its place.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME cardbench)
  set(CPACK_PACKAGE_VENDOR cardbench)
  set(CPACK_PACKAGE_FILE_NAME "cardbench-${PROJECT_VERSION}-win32")
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

if(CARDBENCH_GUI)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/cardbench.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/cardbench.xpm
          DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardbench)
set(CPACK_PACKAGE_VENDOR cardbench)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project's own name, with the address its history is committed under;
# a distributor packaging it sets their own.
set(CARDBENCH_PACKAGE_MAINTAINER
  "cardbench maintainers <maintainers@users.noreply.c-seed-86a04dc5.example>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CARDBENCH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Dependencies come from the shared libraries each package's binaries load
# (Qt, libc, libstdc++).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_COMPONENTS_ALL cardbench)
set(CPACK_DEBIAN_CARDBENCH_PACKAGE_NAME cardbench)
set(CPACK_COMPONENT_CARDBENCH_DESCRIPTION
  "bench tool for digital I/O interface cards\n\
Lists the cards the LORVAN driver library finds, reads and writes their\n\
I/O ports with short hexadecimal port commands, and waits for their\n\
interrupts. It loads libLORVAN.so.1: the stand-in that simulates two\n\
cards, or the hardware library for real cards; switch between them with\n\
update-alternatives --config libLORVAN.so.1-${CMAKE_LIBRARY_ARCHITECTURE}.")
# libLORVAN.so.1 comes from one of the library packages below, whichever
# the alternative points at; dpkg-shlibdeps finds it in the build tree.
set(CPACK_DEBIAN_CARDBENCH_PACKAGE_DEPENDS "liblorvan1-standin | liblorvan1")
if(TARGET LORVAN)
  get_target_property(lorvan_build_dir LORVAN LIBRARY_OUTPUT_DIRECTORY)
  if(NOT lorvan_build_dir)
    set(lorvan_build_dir ${CMAKE_BINARY_DIR}/standin)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${lorvan_build_dir})
elseif(TARGET LORVAN_hardware)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/hardware)
endif()

# One runtime package per libLORVAN build.
function(lorvan_library_package build priority target summary)
  set(component liblorvan1-${build})
  string(TOUPPER ${component} COMPONENT)
  set(LORVAN_BUILD ${build})
  set(LORVAN_PRIORITY ${priority})
  set(LORVAN_MULTIARCH ${CMAKE_LIBRARY_ARCHITECTURE})
  set(LORVAN_LINK ${CPACK_PACKAGING_INSTALL_PREFIX}/${LORVAN_LIBDIR}/libLORVAN.so.1)
  set(LORVAN_TARGET ${CPACK_PACKAGING_INSTALL_PREFIX}/${LORVAN_LIBDIR}/lorvan-${build}/libLORVAN.so.1)
  set(scripts ${CMAKE_CURRENT_BINARY_DIR}/packaging/${component})
  set(LORVAN_POSTINST_EXTRA "")
  set(extra_scripts "")
  if(build STREQUAL "hardware")
    # lorvan-run's group, mode and capabilities, set again at every upgrade.
    set(LORVAN_RUN ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lorvan-run)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/liblorvan1/lorvan-run.postinst postinst_extra)
    string(CONFIGURE "${postinst_extra}" LORVAN_POSTINST_EXTRA @ONLY)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/liblorvan1/lorvan-run.postrm ${scripts}/postrm @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(extra_scripts ";${scripts}/postrm")
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_DEPENDS "libcap2-bin, adduser" PARENT_SCOPE)
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/liblorvan1/postinst.in ${scripts}/postinst @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/liblorvan1/prerm.in ${scripts}/prerm @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${component} PARENT_SCOPE)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_SECTION libs PARENT_SCOPE)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_PROVIDES liblorvan1 PARENT_SCOPE)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA
      "${scripts}/postinst;${scripts}/prerm${extra_scripts}" PARENT_SCOPE)
  set(CPACK_COMPONENT_${COMPONENT}_DESCRIPTION "${summary}" PARENT_SCOPE)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
endfunction()

if(TARGET LORVAN)
  lorvan_library_package(standin 10 LORVAN
    "LORVAN card driver library: stand-in simulating two cards\n\
A libLORVAN.so.1 for cardbench that needs no hardware: two simulated\n\
cards at ports 300h and 320h with byte registers and an interrupt that\n\
port writes or a timer raise. Registered as an alternative for\n\
libLORVAN.so.1 (priority 10).")
endif()
if(TARGET LORVAN_hardware)
  lorvan_library_package(hardware 50 LORVAN_hardware
    "LORVAN card driver library for real cards on Linux\n\
A libLORVAN.so.1 for cardbench that drives the PCI and ISA cards listed\n\
in /etc/lorvan/cards.conf with real port instructions, and waits for PCI\n\
interrupts through uio_pci_generic. lorvan-run, runnable by the group\n\
lorvan, starts a program with those cards' ports and nothing else;\n\
lorvan-udev-rules writes udev rules that bind the cards and let the group\n\
wait for their interrupts. Registered as an alternative for\n\
libLORVAN.so.1 (priority 50).")
endif()

# The Python module, built for this Debian's python3 only (its extension
# carries that interpreter's ABI in its name); the library it loads comes
# from one of the library packages.
if(TARGET cardbench_python)
  set(CPACK_DEBIAN_PYTHON3-CARDBENCH_PACKAGE_NAME python3-cardbench)
  set(CPACK_DEBIAN_PYTHON3-CARDBENCH_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON3-CARDBENCH_PACKAGE_DEPENDS
      "${CARDBENCH_PYTHON_DEPENDS}, liblorvan1-standin | liblorvan1")
  set(CPACK_COMPONENT_PYTHON3-CARDBENCH_DESCRIPTION
    "Python module for the cards of the LORVAN driver library\n\
import cardbench: the card survey, the port command language and typed\n\
port calls, through the same core as cardbench and cardbench-cli, with\n\
the driver's statuses as exceptions. It loads libLORVAN.so.1 while it runs:\n\
the stand-in that simulates two cards, or the hardware library.")
  list(APPEND CPACK_COMPONENTS_ALL python3-cardbench)
endif()

# Each package's /usr/share/doc/PACKAGE/ holds the licence as a DEP-5
# copyright file and the changelog, compressed as Debian wants it (gzip -9n:
# no name or time stamp, so the same tree gives the same bytes).
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/doc/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND sh -c "gzip -9nc \"$1\" > \"$1.gz\"" gzip ${changelog}
  DEPENDS ${changelog}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog}.gz)
foreach(component ${CPACK_COMPONENTS_ALL})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/doc/copyright ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${component} COMPONENT ${component})
endforeach()

include(CPack)
