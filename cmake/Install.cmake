# `cmake --install` (make install): the program folder goes to <prefix>/lib/RiderIruv as it is
# laid out in the build (the programs find each other, the skin and the plug-in managers
# beside them, and adb, aapt and 7z as links), with RiderIruv on the PATH, a desktop entry and
# its icon, and the polkit action of BridgeSetup's privileged step. The installed folder is only
# read: the suite writes into DataDir.
include(GNUInstallDirs)
set(RIDERIRUV_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/RiderIruv)

install(TARGETS RiderIruv BridgeSetup DeviceSentry Refresher RefresherScript RezoRivero RUNTIME DESTINATION ${RIDERIRUV_INSTALL_DIR})
install(TARGETS AddinHostEx AddinKeeper DidiZurado Rivudoze Zorizi_Ziv LIBRARY DESTINATION ${RIDERIRUV_INSTALL_DIR})
install(FILES ${PROGRAM_DIR}/DuzorireZizevu.apk ${PROGRAM_DIR}/refresher.lan ${PROGRAM_DIR}/version.cfg ${PROGRAM_DIR}/UpdateCommon.lua
              ${PROGRAM_DIR}/checkver.ulf ${PROGRAM_DIR}/UpdateSelf_setup.ulf DESTINATION ${RIDERIRUV_INSTALL_DIR})
install(FILES ${INSTALLED_UPDATE_KEY} DESTINATION ${RIDERIRUV_INSTALL_DIR} RENAME update-key.pub)
# The build's test authority is never installed; a store or update server with an authority of
# its own names it here, and installed copies trust it besides the system's.
set(RIDERIRUV_STORE_CA "" CACHE FILEPATH "PEM certificates of the authorities that installed copies trust besides the system's")
if(RIDERIRUV_STORE_CA)
  install(FILES ${RIDERIRUV_STORE_CA} DESTINATION ${RIDERIRUV_INSTALL_DIR} RENAME store-ca.pem)
endif()
foreach(tool adb aapt 7z)
  if(OUTSIDE_${tool})
    install(CODE "file(CREATE_LINK \"${OUTSIDE_${tool}}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RIDERIRUV_INSTALL_DIR}/${tool}\" SYMBOLIC)")
  endif()
endforeach()
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
file(CREATE_LINK \"../${RIDERIRUV_INSTALL_DIR}/RiderIruv\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/RiderIruv\" SYMBOLIC)")

install(CODE "set(RIDERIRUV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(RIDERIRUV_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(RIDERIRUV_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(RIDERIRUV_INSTALL_PROGRAM_DIR \"${RIDERIRUV_INSTALL_DIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallPrefixedFiles.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/skin/300.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME rideriruv.svg)
