# Small manuals made by real documentation generators from the sources in
# tests/manuals, built during the test build into ${CMAKE_BINARY_DIR}/manuals/<name>/
# for the end-to-end tests of book mode. Every build runs offline and gives the
# same bytes each time (SOURCE_DATE_EPOCH fixes the dates the generators print).
# The generators' own files (icons, themes) come from the installed packages
# into the build tree only.
#
# Also links the tests' HTML probe to Gumbo: the probe uses it directly, not
# through the tool's own HTML module.

if(NOT TARGET PkgConfig::GUMBO)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
endif()
target_link_libraries(pagequilt_e2e_tests PRIVATE PkgConfig::GUMBO)

find_program(PAGEQUILT_SPHINX_BUILD sphinx-build REQUIRED)
find_program(PAGEQUILT_MAKEINFO makeinfo REQUIRED)
find_program(PAGEQUILT_HALIBUT halibut REQUIRED)
find_program(PAGEQUILT_MKDOCS mkdocs REQUIRED)
find_program(PAGEQUILT_GTKDOC_SCAN gtkdoc-scan REQUIRED)
find_program(PAGEQUILT_GTKDOC_MKDB gtkdoc-mkdb REQUIRED)
find_program(PAGEQUILT_GTKDOC_MKHTML gtkdoc-mkhtml REQUIRED)
find_program(PAGEQUILT_GTKDOC_FIXXREF gtkdoc-fixxref REQUIRED)
find_program(PAGEQUILT_LATEX2HTML latex2html REQUIRED)
find_path(PAGEQUILT_DOCBOOK_ICONS next.png REQUIRED NO_DEFAULT_PATH
  PATHS /usr/share/xml/docbook/stylesheet/docbook-xsl/images)

set(PAGEQUILT_MANUALS_SOURCE ${CMAKE_SOURCE_DIR}/tests/manuals)
set(PAGEQUILT_MANUALS ${CMAKE_BINARY_DIR}/manuals)
# Intermediate files of generators that write more than the pages.
set(PAGEQUILT_MANUALS_WORK ${CMAKE_BINARY_DIR}/manuals-work)
# 2024-01-01, for the dates that Sphinx, MkDocs and makeinfo write into pages.
set(PAGEQUILT_MANUALS_ENV ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1704067200)

set(PAGEQUILT_MANUAL_PAGES)

# pagequilt_manual(NAME <name> SOURCES <files...> COMMANDS <command> [COMMAND ...])
# Rebuilds manuals/<name>/ from scratch (its index.html marks it done) whenever
# one of the sources changes.
function(pagequilt_manual name)
  cmake_parse_arguments(PARSE_ARGV 1 MANUAL "" "" "SOURCES;COMMANDS")
  set(out ${PAGEQUILT_MANUALS}/${name})
  add_custom_command(OUTPUT ${out}/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    ${MANUAL_COMMANDS}
    DEPENDS ${MANUAL_SOURCES}
    COMMENT "Generating the ${name} test manual"
    VERBATIM)
  set(PAGEQUILT_MANUAL_PAGES ${PAGEQUILT_MANUAL_PAGES} ${out}/index.html PARENT_SCOPE)
endfunction()

function(pagequilt_manual_sources variable directory)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PAGEQUILT_MANUALS_SOURCE}/${directory}/*)
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# DocBook with graphical navigation: picture links for next, previous, up and
# home, and admonitions with icons, all taken from the stylesheets' own icons.
set(source ${PAGEQUILT_MANUALS_SOURCE}/docbook-graphics)
set(out ${PAGEQUILT_MANUALS}/docbook-graphics)
pagequilt_manual_sources(sources docbook-graphics)
pagequilt_manual(docbook-graphics SOURCES ${sources} ${PAGEQUILT_DOCBOOK_CHUNK_XSL} COMMANDS
  COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/nav-icons
  COMMAND ${CMAKE_COMMAND} -E copy
          ${PAGEQUILT_DOCBOOK_ICONS}/next.png ${PAGEQUILT_DOCBOOK_ICONS}/prev.png
          ${PAGEQUILT_DOCBOOK_ICONS}/up.png ${PAGEQUILT_DOCBOOK_ICONS}/home.png
          ${PAGEQUILT_DOCBOOK_ICONS}/note.png ${PAGEQUILT_DOCBOOK_ICONS}/warning.png
          ${out}/nav-icons
  COMMAND ${PAGEQUILT_XSLTPROC} --nonet --stringparam base.dir ${out}/
          --stringparam use.id.as.filename 1
          --stringparam navig.graphics 1 --stringparam navig.graphics.path nav-icons/
          --stringparam navig.graphics.extension .png
          --stringparam admon.graphics 1 --stringparam admon.graphics.path nav-icons/
          ${PAGEQUILT_DOCBOOK_CHUNK_XSL} ${source}/book.xml
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${source}/images ${out}/images)

# Sphinx with its default theme; the pages live in guide/ and reference/.
pagequilt_manual_sources(sources sphinx)
pagequilt_manual(sphinx SOURCES ${sources} COMMANDS
  COMMAND ${PAGEQUILT_MANUALS_ENV} ${PAGEQUILT_SPHINX_BUILD} -b html -q -E
          -d ${PAGEQUILT_MANUALS_WORK}/sphinx-doctrees
          ${PAGEQUILT_MANUALS_SOURCE}/sphinx ${PAGEQUILT_MANUALS}/sphinx)

# One Texinfo source in makeinfo's own HTML and in its texi2html style, one
# page per node. WORDS_IN_PAGE=0 puts the navigation below every page too.
set(source ${PAGEQUILT_MANUALS_SOURCE}/texinfo)
pagequilt_manual_sources(sources texinfo)
foreach(style texinfo texi2html)
  set(out ${PAGEQUILT_MANUALS}/${style})
  set(style_options)
  if(style STREQUAL texi2html)
    set(style_options -c TEXI2HTML=1)
  endif()
  pagequilt_manual(${style} SOURCES ${sources} COMMANDS
    COMMAND ${PAGEQUILT_MANUALS_ENV} ${PAGEQUILT_MAKEINFO} --html --split=node ${style_options}
            -c WORDS_IN_PAGE=0 -o ${out}/ ${source}/belfry.texi
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source}/pictures ${out}/pictures)
endforeach()

# Halibut writes into the directory it runs in.
set(source ${PAGEQUILT_MANUALS_SOURCE}/halibut)
set(out ${PAGEQUILT_MANUALS}/halibut)
pagequilt_manual_sources(sources halibut)
pagequilt_manual(halibut SOURCES ${sources} COMMANDS
  COMMAND ${CMAKE_COMMAND} -E chdir ${out} ${PAGEQUILT_HALIBUT} --html ${source}/weir.but
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${source}/pictures ${out}/pictures)

# MkDocs in both themes it ships, with directory URLs (NAME/index.html).
pagequilt_manual_sources(sources mkdocs)
foreach(theme mkdocs readthedocs)
  if(theme STREQUAL mkdocs)
    set(name mkdocs)
  else()
    set(name mkdocs-${theme})
  endif()
  pagequilt_manual(${name} SOURCES ${sources} COMMANDS
    COMMAND ${PAGEQUILT_MANUALS_ENV} ${PAGEQUILT_MKDOCS} build -q
            -f ${PAGEQUILT_MANUALS_SOURCE}/mkdocs/${theme}.yml -d ${PAGEQUILT_MANUALS}/${name})
endforeach()

# gtk-doc: scan the headers, write the DocBook of their API, chunk it into
# pages and settle the cross references, as a project's doc build does.
set(source ${PAGEQUILT_MANUALS_SOURCE}/gtk-doc)
set(work ${PAGEQUILT_MANUALS_WORK}/gtk-doc)
set(out ${PAGEQUILT_MANUALS}/gtk-doc)
pagequilt_manual_sources(sources gtk-doc)
pagequilt_manual(gtk-doc SOURCES ${sources} COMMANDS
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/html
  COMMAND ${CMAKE_COMMAND} -E copy ${source}/shed-docs.xml ${work}
  COMMAND ${CMAKE_COMMAND} -E chdir ${work}
          ${PAGEQUILT_GTKDOC_SCAN} --module=shed --source-dir=${source}/src
  COMMAND ${CMAKE_COMMAND} -E chdir ${work}
          ${PAGEQUILT_GTKDOC_MKDB} --module=shed --output-format=xml --source-dir=${source}/src
  # The symbol index names an entity file that a project's configure step would write.
  COMMAND ${CMAKE_COMMAND} -E touch ${work}/xml/gtkdocentities.ent
  COMMAND ${CMAKE_COMMAND} -E chdir ${work}/html
          ${PAGEQUILT_GTKDOC_MKHTML} shed ../shed-docs.xml
  COMMAND ${CMAKE_COMMAND} -E chdir ${work}
          ${PAGEQUILT_GTKDOC_FIXXREF} --module=shed --module-dir=html
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${work}/html ${out}
  COMMAND ${CMAKE_COMMAND} -E copy ${source}/shed.png ${out})

# LaTeX2HTML, a page per section and subsection (-split +2): a section's
# page names its next sibling first among its head's next links, and the
# next page in reading order only second and on its "next" button.
set(source ${PAGEQUILT_MANUALS_SOURCE}/latex2html)
set(out ${PAGEQUILT_MANUALS}/latex2html)
set(work ${PAGEQUILT_MANUALS_WORK}/latex2html)
pagequilt_manual_sources(sources latex2html)
pagequilt_manual(latex2html SOURCES ${sources} COMMANDS
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
  # The pictures first: LaTeX2HTML reads their sizes from beside the pages.
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${source}/pictures ${out}/pictures
  COMMAND ${CMAKE_COMMAND} -E chdir ${work} ${PAGEQUILT_MANUALS_ENV} ${PAGEQUILT_LATEX2HTML}
          -split +2 -noinfo -noaddress -tmp ${work} -dir ${out} ${source}/reel.tex)

# Layouts written by hand after generators that are not packaged here: an
# mdBook-like book (a sidebar of every page on every page, pages in a
# subdirectory) and a texi2html manual with a template of its own (the head's
# next link points to the index, the body's to the next page in reading
# order, and the Top page names no next page, only its menu).
foreach(layout mdbook-like texi2html-template)
  pagequilt_manual_sources(sources ${layout})
  pagequilt_manual(${layout} SOURCES ${sources} COMMANDS
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PAGEQUILT_MANUALS_SOURCE}/${layout}
            ${PAGEQUILT_MANUALS}/${layout})
endforeach()

add_custom_target(pagequilt_manuals DEPENDS ${PAGEQUILT_MANUAL_PAGES})
add_dependencies(pagequilt_e2e_tests pagequilt_manuals)
target_compile_definitions(pagequilt_e2e_tests PRIVATE PAGEQUILT_MANUALS_DIR="${PAGEQUILT_MANUALS}")
