# Run by CPack in the staging directory before the package is made: compresses
# every installed manual page with gzip -9n, as Debian packages ship them (no
# name or time stamp inside, so the package is reproducible).
find_program(PAGEQUILT_GZIP gzip REQUIRED)
file(GLOB_RECURSE manuals "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/man/man[1-9]/*.[1-9]")
foreach(manual ${manuals})
  execute_process(COMMAND ${PAGEQUILT_GZIP} -9nf ${manual} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
