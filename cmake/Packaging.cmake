# `cpack -G DEB` (in the build folder) makes arbenix_<version>_<arch>.deb: the
# executable, README pages, translations, desktop entry, AppStream metadata
# and icons, installed under /usr. The shared-library dependencies (Qt 6,
# QuaZip, the C++ runtime) are found by dpkg-shlibdeps; the SVG plug-ins,
# loaded at run time and not linked, are declared here.
set(CPACK_PACKAGE_NAME arbenix)
set(CPACK_PACKAGE_VENDOR "Korvell")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds networked large-format displays and updates their firmware")
set(CPACK_PACKAGE_DESCRIPTION
"Arbenix finds the networked large-format displays on the LAN, reads their
model, serial number, addresses, power state and installed firmware, compares
them with the maker's firmware catalog, and brings them up to date over the
LAN or through a prepared USB drive.")
set(CPACK_PACKAGE_CONTACT "Korvell <support@korvell.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Icons, images and the splash screen are SVG: the image and icon-engine plug-ins;
# the fleet history is an SQLite file read through Qt SQL's driver plug-in; every
# HTTP exchange goes through libcurl.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= ${Qt6_VERSION}), libqt6sql6-sqlite (>= ${Qt6_VERSION}), libcurl4 (>= 7.85)")
# Qt's own Japanese texts (dialog buttons) on Japanese systems; xdg-open for View README.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://korvell.example/")
include(CPack)
