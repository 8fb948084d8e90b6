# Run by `cmake --install`: the desktop entry names the prefix this install goes to
# (make install PREFIX=…, /usr in the Debian package), not the one the build was configured with.
set(RIDERIRUV_BINDIR "${CMAKE_INSTALL_PREFIX}/${RIDERIRUV_INSTALL_BINDIR}")
configure_file("${RIDERIRUV_DESKTOP_TEMPLATE}" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${RIDERIRUV_INSTALL_DATADIR}/applications/RiderIruv.desktop" @ONLY)
