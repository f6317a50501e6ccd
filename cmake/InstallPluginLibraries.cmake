# Run at install time, after Qt's deployment: windeployqt copies Qt's plugins but not the libraries
# that they load themselves (libjpeg for the JPEG plugin, libpng, freetype …), so a photo could not
# be shown. This copies every library that a library of the program folder needs, found in
# VARNOLEK_LIBRARY_DIRS, into the program folder when it is not there yet.
#
#   VARNOLEK_PROGRAM_DIR    the installed program folder (searched with its subfolders)
#   VARNOLEK_LIBRARY_DIRS   where the needed libraries lie (vcpkg's bin folder)
#   VARNOLEK_LIBRARY_GLOB   the pattern of a library's file name ("*.dll")
#
# Also usable as `cmake -DVARNOLEK_PROGRAM_DIR=… -DVARNOLEK_LIBRARY_DIRS=… -DVARNOLEK_LIBRARY_GLOB=… -P`.
foreach(variable VARNOLEK_PROGRAM_DIR VARNOLEK_LIBRARY_DIRS VARNOLEK_LIBRARY_GLOB)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "InstallPluginLibraries: ${variable} is not set")
  endif()
endforeach()

file(GLOB_RECURSE varnolek_deployed "${VARNOLEK_PROGRAM_DIR}/${VARNOLEK_LIBRARY_GLOB}")
if(NOT varnolek_deployed)
  message(FATAL_ERROR "InstallPluginLibraries: no library matches ${VARNOLEK_PROGRAM_DIR}/${VARNOLEK_LIBRARY_GLOB}")
endif()

file(GET_RUNTIME_DEPENDENCIES
  LIBRARIES ${varnolek_deployed}
  RESOLVED_DEPENDENCIES_VAR varnolek_needed
  UNRESOLVED_DEPENDENCIES_VAR varnolek_unresolved
  DIRECTORIES ${VARNOLEK_LIBRARY_DIRS}
  PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
  POST_EXCLUDE_REGEXES "[Ss][Yy][Ss][Tt][Ee][Mm]32")

foreach(library IN LISTS varnolek_needed)
  get_filename_component(name "${library}" NAME)
  # Only what the search folders hold: the system's own libraries stay where they are.
  set(from_search_dirs FALSE)
  file(REAL_PATH "${library}" real_library)
  foreach(dir IN LISTS VARNOLEK_LIBRARY_DIRS)
    file(REAL_PATH "${dir}" real_dir)
    cmake_path(IS_PREFIX real_dir "${real_library}" NORMALIZE inside)
    if(inside)
      set(from_search_dirs TRUE)
    endif()
  endforeach()
  if(from_search_dirs AND NOT EXISTS "${VARNOLEK_PROGRAM_DIR}/${name}")
    message(STATUS "Installing a library of the deployed plugins: ${name}")
    file(COPY "${library}" DESTINATION "${VARNOLEK_PROGRAM_DIR}" FOLLOW_SYMLINK_CHAIN)
  endif()
endforeach()
foreach(name IN LISTS varnolek_unresolved)
  message(WARNING "A library of the program folder needs ${name}, which is in none of: ${VARNOLEK_LIBRARY_DIRS}")
endforeach()
