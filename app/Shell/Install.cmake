# Installing the application: the program with its resources beside it (its
# main bundle) in the project's library folder, a link to it in the binary
# folder, and what a desktop needs to list, start and activate it over the
# session bus: the desktop entry, the D-Bus service, the AppStream metainfo
# and the icon. The entry and the service name the program by the prefix of
# the installation (also one given to `cmake --install --prefix`).
set(WENDARO_APP_ID org.orvane.kit.tove1.apps.Wendaro)
string(TIMESTAMP WENDARO_RELEASE_DATE "%Y-%m-%d" UTC)

wendaro_install_linked(wendaro "$ORIGIN" ${WENDARO_INSTALL_LIBDIR})
# The build tree's copy: its information dictionary holds the version.
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Resources/ DESTINATION ${WENDARO_INSTALL_LIBDIR}/Resources)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/Resources/${WENDARO_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(desktop_dir ${CMAKE_CURRENT_SOURCE_DIR}/Shell/desktop)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${WENDARO_BIN_TO_LIBDIR}/wendaro\" \"\${root}/${CMAKE_INSTALL_BINDIR}/wendaro\" SYMBOLIC)
  set(WENDARO_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/wendaro\")
  set(WENDARO_HOMEPAGE_URL \"${WENDARO_HOMEPAGE_URL}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(WENDARO_RELEASE_DATE \"${WENDARO_RELEASE_DATE}\")
  configure_file(\"${desktop_dir}/${WENDARO_APP_ID}.desktop.in\"
                 \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/${WENDARO_APP_ID}.desktop\" @ONLY)
  configure_file(\"${desktop_dir}/${WENDARO_APP_ID}.service.in\"
                 \"\${root}/${CMAKE_INSTALL_DATADIR}/dbus-1/services/${WENDARO_APP_ID}.service\" @ONLY)
  configure_file(\"${desktop_dir}/${WENDARO_APP_ID}.metainfo.xml.in\"
                 \"\${root}/${CMAKE_INSTALL_DATADIR}/metainfo/${WENDARO_APP_ID}.metainfo.xml\" @ONLY)
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/{applications,dbus-1/services,metainfo}/${WENDARO_APP_ID}.*\")
")
