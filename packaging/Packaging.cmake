# Installing and packaging. The programs and the driver library install
# themselves; this adds the desktop entry and the icon, and builds a Debian
# package of it all with `cpack -G DEB` in a build directory (on Windows a
# ZIP, with `cpack -G ZIP`).

if(CARDBENCH_GUI AND NOT WIN32)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/cardbench.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/cardbench.xpm
          DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
endif()

set(CPACK_PACKAGE_NAME cardbench)
set(CPACK_PACKAGE_VENDOR cardbench)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bench tool for digital I/O interface cards")
set(CPACK_PACKAGE_DESCRIPTION
  "Lists the cards the LORVAN driver library finds, reads and writes their\n\
I/O ports with short hexadecimal port commands, and waits for their\n\
interrupts. Comes with a stand-in libLORVAN.so that simulates two cards;\n\
put the real driver library first on the library path to use hardware.")
if(WIN32)
  # A ZIP to unpack anywhere: cardbench-cli.exe, the stand-in LORVAN.dll beside
  # it, and a README that says how to put the vendor's DLL in its place.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "cardbench-${PROJECT_VERSION}-win32")
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "cardbench developers <cardbench@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Dependencies come from the shared libraries the programs load (Qt, libc,
# libstdc++). libLORVAN.so ships in this very package and the programs find
# it through RUNPATH $ORIGIN/../lib; dpkg-shlibdeps resolves that as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
