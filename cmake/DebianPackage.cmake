# `make deb`: rideriruv_<version>_amd64.deb, what `make install` lays out, under /usr. Its
# libraries' packages are found by dpkg-shlibdeps; the tools the suite starts and the udev
# rules that give the logged-in user the tablet are named here. The version is the suite's own
# (version.cfg, which the updater compares).
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/updatesamples/version.cfg RIDERIRUV_VERSION_LINE REGEX "^currentVersion = ")
string(REGEX REPLACE "^currentVersion = \"([0-9.]+)\".*" "\\1" RIDERIRUV_VERSION "${RIDERIRUV_VERSION_LINE}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rideriruv)
set(CPACK_PACKAGE_VERSION ${RIDERIRUV_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "RiderIruv developers <rideriruv@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manage Android tablets from this computer over USB")
set(CPACK_PACKAGE_DESCRIPTION "Ruroz平板助手: the tablet's details, its apps (install, upgrade, uninstall, backup and
restore), its files, an app store with resumable downloads, and firmware flashing, over adb.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adb, aapt, p7zip-full, android-sdk-platform-tools-common, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
