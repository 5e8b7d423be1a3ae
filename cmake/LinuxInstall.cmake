# What `cmake --install` puts where on Linux, and the Debian package made of it (`cpack -G DEB`,
# scripts/package-deb.sh). The programs, the desktop entry, the icons and Init.reg are installed
# by the folders that build them (cli/, app/); this file gives them the helper for their manual
# pages and installs the package's own documents.
include(GNUInstallDirs)

# Directories the install creates: 0755 whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT UNIX OR APPLE)
  function(fyllark_install_man_page)
  endfunction()
  return()
endif()

# The package's documents, gzip-compressed as Debian wants them: -n keeps the name and time out
# of the header, so the same text always gives the same bytes.
find_program(FYLLARK_GZIP gzip REQUIRED)
set(_fyllark_gzipped_dir ${CMAKE_BINARY_DIR}/gzipped)
add_custom_target(fyllark_gzipped ALL)

# fyllark_gzip(SOURCE OUTPUT): compresses SOURCE into build/gzipped/OUTPUT when the build runs.
function(fyllark_gzip source output)
  add_custom_command(OUTPUT ${_fyllark_gzipped_dir}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_fyllark_gzipped_dir}
    COMMAND ${FYLLARK_GZIP} -9 -n -c ${source} > ${_fyllark_gzipped_dir}/${output}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER ${output} _target)
  add_custom_target(fyllark_gzip_${_target} DEPENDS ${_fyllark_gzipped_dir}/${output})
  add_dependencies(fyllark_gzipped fyllark_gzip_${_target})
endfunction()

# fyllark_install_man_page(PAGE): docs/man/PAGE with its @PROJECT_VERSION@ filled in, in section 1.
function(fyllark_install_man_page page)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  fyllark_gzip(${CMAKE_BINARY_DIR}/man/${page} ${page}.gz)
  install(FILES ${_fyllark_gzipped_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The licence in Debian's machine-readable form and the package's change log, where Debian's
# tools look for them: in the folder named after the package, not after the project.
set(FYLLARK_DEBIAN_RELEASE 1)
set(_fyllark_docdir ${CMAKE_INSTALL_DATADIR}/doc/fyllark)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${_fyllark_docdir})
fyllark_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog changelog.Debian.gz)
install(FILES ${_fyllark_gzipped_dir}/changelog.Debian.gz DESTINATION ${_fyllark_docdir})
# What lintian reports of the package that is so on purpose.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME fyllark)

# The Debian package. Its dependencies are the shared libraries the programs link, as
# dpkg-shlibdeps finds them; LibreOffice Calc (.xls templates, PDF) and the desktop's opener are
# recommended, as the programs work without them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fyllark)
set(CPACK_PACKAGE_VENDOR "KVIB")
set(CPACK_PACKAGE_CONTACT "KVIB <fyllark@kvib.se>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.kvib.se/fyllark")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KRETSDOK report exports into drawing-style workbooks")
set(CPACK_PACKAGE_DESCRIPTION
"Fyllark turns the reports of the electrical CAD program KRETSDOK into finished
drawing-style workbooks: it reads an export file, shows it grouped by location
with the page breaks marked, and fills the report template one page sheet per
page. It finds the templates and reports through KRETSDOK's installation.

The package holds the desktop program fyllark (Swedish user interface) and
fyllark-cli, the same core from the command line.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FYLLARK_DEBIAN_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, loaded by Qt: the plugin that draws the window's SVG pictures.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc-nogui | libreoffice-calc, xdg-utils")
# Qt's own Swedish texts for the file dialogs' and menus' standard parts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_FYLLARK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStrip.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
