# Install rules and the Debian package: the binary into bin/, the manual page
# into share/man/man1/, the bash completion into
# share/bash-completion/completions/ and the changelog into
# share/doc/pagequilt/, under CMAKE_INSTALL_PREFIX (and DESTDIR).
# `cpack -G DEB` in the build directory packs the same files into
# pagequilt_<version>_<arch>.deb.
include(GNUInstallDirs)

install(TARGETS pagequilt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/pagequilt.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads a completion on first use by the command's name.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/pagequilt.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME pagequilt)
# In Debian's format, which the package needs and any reader can follow.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagequilt)
set(CPACK_PACKAGE_VENDOR "pagequilt")
set(CPACK_PACKAGE_CONTACT "pagequilt maintainers <maintainers@pagequilt.dev>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://pagequilt.dev")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "merge an HTML document spread over many pages into one file")
set(CPACK_PACKAGE_DESCRIPTION
    "pagequilt follows the chain of \"next\" links of a manual, a tutorial or a
report, from a local file or an http:// or https:// URL, and writes the pages
one after the other into a single HTML file for reading offline, searching,
printing or archiving. Links between the pages are rewritten to point inside
the merged file; with -p the pictures are gathered beside it. Book mode reads
the pages as HTML and keeps only each page's content, for manuals made by
Sphinx, MkDocs, texinfo, DocBook and the like. Remote pages are downloaded
with wget, in book mode with libcurl over one connection.")
set(CPACK_STRIP_FILES ON)
# Keeps the quotes of the description as written in the control file.
set(CPACK_VERBATIM_VARIABLES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binary links (the Gumbo HTML parser and whatever joins it) are
# found by dpkg-shlibdeps and added to these; wget is run, and libcurl loaded when book mode
# first downloads, so neither is linked and both are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The option that keeps redirects to http and https (CURLOPT_PROTOCOLS_STR) came with 7.85.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "wget, libcurl4 (>= 7.85.0), libminizip1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian compresses manual pages and changelogs; `cmake --install` leaves
# them as written.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_for_debian.cmake)

include(CPack)
