# Run by CPack in the staging directory before the package is made: compresses
# the manual pages and the changelog with gzip -9n, as Debian packages ship
# them (no name or time stamp inside, so the package is reproducible).
find_program(PAGEQUILT_GZIP gzip REQUIRED)
file(GLOB_RECURSE installed "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER installed INCLUDE REGEX "(/man/man[1-9]/[^/]+\\.[1-9]|/doc/[^/]+/changelog)$")
foreach(file ${installed})
  execute_process(COMMAND ${PAGEQUILT_GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
