# Where `cmake --install` puts things (the usual places under the prefix):
#   bin/arbenix
#   share/arbenix/               README pages and the application's translations
#   share/applications/          arbenix.desktop
#   share/metainfo/              AppStream metadata
#   share/icons/hicolor/         the icon at the usual sizes and scalable
# The application finds share/arbenix relative to its own executable, so an
# installation under any prefix (or a staging folder) works as it is.
include(GNUInstallDirs)
set(ARBENIX_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/arbenix)
file(RELATIVE_PATH ARBENIX_DATA_FROM_BINDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${ARBENIX_INSTALL_DATADIR})
add_compile_definitions(ARBENIX_DATA_FROM_BINDIR="${ARBENIX_DATA_FROM_BINDIR}")
