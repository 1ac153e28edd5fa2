# Install script: compresses, with gzip -9n (no name, no time stamp, so the package is
# reproducible), every manual page and Debian changelog below PAYROLL_COMPRESS_DIRS (paths
# relative to the install prefix) that is not compressed yet. Runs after all other install
# rules, so pages that any part of the tree installs are caught.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(dir IN LISTS PAYROLL_COMPRESS_DIRS)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/${dir}/*")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name MATCHES "\\.[0-9][a-z]*$" OR name MATCHES "^changelog(\\.Debian)?$")
      message(STATUS "Compressing: ${file}")
      execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endforeach()
