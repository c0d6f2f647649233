# The licences window's rows: the libraries the application links (or, for
# header-only ones, compiles in) whose licences ask for their notice to go
# with the program, each as "display name|Debian package|resource file".
# The package's copyright file (/usr/share/doc/<package>/copyright) becomes
# the resource file of the shared resources bundle, in the build tree and in
# an installation; a package without one is left out with a warning.
set(WENDARO_USED_LICENSES
  "CMark|libcmark-gfm0.29.0.gfm.6|cmark-COPYING.txt"
  "gdk-pixbuf|libgdk-pixbuf-2.0-0|gdk-pixbuf-COPYING.txt"
  "nlohmann-json|nlohmann-json3-dev|nlohmann-json-COPYING.txt"
  "lz4|liblz4-1|lz4-COPYING.txt"
  "libplist|libplist3|libplist-COPYING.txt"
  "GLib|libglib2.0-0|glib-COPYING.txt"
  "GTK|libgtk-4-1|gtk-COPYING.txt"
  "gtkmm|libgtkmm-4.0-0|gtkmm-COPYING.txt"
  "glibmm|libglibmm-2.68-1|glibmm-COPYING.txt"
  "libsigc++|libsigc++-3.0-0|libsigc++-COPYING.txt"
  "Pango|libpango-1.0-0|pango-COPYING.txt"
  "Cairo|libcairo2|cairo-COPYING.txt"
  "Graphene|libgraphene-1.0-0|graphene-COPYING.txt"
  "libsoup|libsoup-3.0-0|libsoup-COPYING.txt"
  "WebKitGTK|libwebkitgtk-6.0-4|webkitgtk-COPYING.txt"
  "libsecret|libsecret-1-0|libsecret-COPYING.txt"
  "librsvg|librsvg2-2|librsvg-COPYING.txt"
  "libjpeg-turbo|libjpeg62-turbo|libjpeg-turbo-COPYING.txt"
  "libtiff|libtiff6|libtiff-COPYING.txt"
  "giflib|libgif7|giflib-COPYING.txt"
)
set(WENDARO_LICENSE_DOC_DIR "/usr/share/doc" CACHE PATH "Where the Debian packages' copyright files are")

get_target_property(shared_resources_dir ToveCoreResourcesAppKit BINARY_DIR)
set(shared_bundle_dir "${shared_resources_dir}/ToveCoreResourcesAppKit.resources")
set(license_table "")
set(license_files "")
# The rows that made it, "name|resource;...", for the tests.
set(WENDARO_USED_LICENSE_ROWS "")
foreach(row IN LISTS WENDARO_USED_LICENSES)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 package)
  list(GET fields 2 resource)
  set(source "${WENDARO_LICENSE_DOC_DIR}/${package}/copyright")
  if(NOT EXISTS "${source}")
    message(WARNING "No copyright file ${source}: the licences window leaves out \"${name}\"")
    continue()
  endif()
  add_custom_command(OUTPUT "${shared_bundle_dir}/${resource}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${shared_bundle_dir}/${resource}"
    DEPENDS "${source}"
    COMMENT "Copying the licence of ${name} into the shared resources bundle")
  list(APPEND license_files "${shared_bundle_dir}/${resource}")
  install(FILES "${source}" DESTINATION ${WENDARO_INSTALL_LIBDIR}/ToveCoreResourcesAppKit.resources RENAME "${resource}")
  string(APPEND license_table "    {\"${name}\", \"${resource}\"},\n")
  list(APPEND WENDARO_USED_LICENSE_ROWS "${name}|${resource}")
endforeach()
set_property(GLOBAL PROPERTY WENDARO_USED_LICENSE_ROWS "${WENDARO_USED_LICENSE_ROWS}")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/UsedLicensesTable.inc" CONTENT "${license_table}" @ONLY)
target_include_directories(WendaroShell PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
add_custom_target(WendaroUsedLicenses ALL DEPENDS ${license_files})
add_dependencies(WendaroShell WendaroUsedLicenses)
