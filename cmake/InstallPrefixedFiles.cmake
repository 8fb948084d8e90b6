# Run by `cmake --install`: the files that name where the suite is installed name the prefix
# this install goes to (make install PREFIX=…, /usr in the Debian package), not the one the build
# was configured with: the desktop entry (its program) and the polkit action of BridgeSetup's
# privileged step (the program pkexec may run as root).
set(RIDERIRUV_BINDIR "${CMAKE_INSTALL_PREFIX}/${RIDERIRUV_INSTALL_BINDIR}")
set(RIDERIRUV_PROGRAM_FOLDER "${CMAKE_INSTALL_PREFIX}/${RIDERIRUV_INSTALL_PROGRAM_DIR}")
set(data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${RIDERIRUV_INSTALL_DATADIR}")
configure_file("${RIDERIRUV_SOURCE_DIR}/programs/RiderIruv/RiderIruv.desktop.in" "${data}/applications/RiderIruv.desktop" @ONLY)
configure_file("${RIDERIRUV_SOURCE_DIR}/programs/BridgeSetup/org.davira.bridgesetup.policy.in"
               "${data}/polkit-1/actions/org.davira.bridgesetup.policy" @ONLY)
