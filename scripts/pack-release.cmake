# Packs an install folder into the updater's release package and adds it to the release feed.
#
#   cmake -DINSTALL_FOLDER=<folder> -DVERSION=<x.y.z> -DOUTPUT_DIR=<dir>
#         [-DBASE_URL=<address the packages are published under>] [-DFEED_URL=<feed address>]
#         -P scripts/pack-release.cmake
#
# Writes <dir>/vorerev-<version>.zip (the folder's files, the install marker left out: the apply
# writes its own), <dir>/vorerev-<version>.json (this release's feed entry: version, package
# address, size, SHA-256) and <dir>/releases.json (the feed: the entries already there, an older
# entry of the same version replaced, then this one). BASE_URL defaults to the feed's folder.
cmake_minimum_required(VERSION 3.25)

foreach(required INSTALL_FOLDER VERSION OUTPUT_DIR)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "pack-release: -D${required}=... is required.")
  endif()
endforeach()
if(NOT VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "pack-release: '${VERSION}' is not a version (major.minor.patch[-label]).")
endif()
if(NOT IS_DIRECTORY "${INSTALL_FOLDER}" OR NOT EXISTS "${INSTALL_FOLDER}/vorerev")
  message(FATAL_ERROR "pack-release: '${INSTALL_FOLDER}' is not an install folder with the program in it.")
endif()

if("${BASE_URL}" STREQUAL "")
  if("${FEED_URL}" STREQUAL "")
    message(FATAL_ERROR "pack-release: set BASE_URL (NORV_RELEASE_BASE_URL) or FEED_URL (NORV_UPDATE_FEED_URL).")
  endif()
  string(FIND "${FEED_URL}" "/" last_slash REVERSE)
  math(EXPR base_length "${last_slash} + 1")
  string(SUBSTRING "${FEED_URL}" 0 ${base_length} BASE_URL)
endif()
if(NOT BASE_URL MATCHES "^https://" AND NOT BASE_URL MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])[:/]")
  # The updater refuses any other address, so such a feed would never be used.
  message(FATAL_ERROR "pack-release: packages must be published over https (or http on this machine): '${BASE_URL}'.")
endif()
if(NOT BASE_URL MATCHES "/$")
  string(APPEND BASE_URL "/")
endif()

set(name "vorerev-${VERSION}.zip")
set(package "${OUTPUT_DIR}/${name}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${INSTALL_FOLDER}" "${INSTALL_FOLDER}/*")
list(REMOVE_ITEM files "vorerev-install.json")
list(SORT files)
file(REMOVE "${package}")
# Info-ZIP's zip: the apply helper opens packages with libzip's consistency check, which refuses
# the streamed entries (sizes only after the data) that CMake's own archiver writes. -X leaves out
# owners and extra time stamps; the Unix permission bits stay.
find_program(ZIP_PROGRAM zip)
if(NOT ZIP_PROGRAM)
  message(FATAL_ERROR "pack-release: the zip program is needed (Debian package zip).")
endif()
execute_process(
  COMMAND "${ZIP_PROGRAM}" -q -X "${package}" -- ${files}
  WORKING_DIRECTORY "${INSTALL_FOLDER}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pack-release: could not write '${package}'.")
endif()

file(SIZE "${package}" size)
file(SHA256 "${package}" sha256)
set(entry "{}")
string(JSON entry SET "${entry}" "version" "\"${VERSION}\"")
string(JSON entry SET "${entry}" "full" "{}")
string(JSON entry SET "${entry}" "full" "url" "\"${BASE_URL}${name}\"")
string(JSON entry SET "${entry}" "full" "size" "${size}")
string(JSON entry SET "${entry}" "full" "sha256" "\"${sha256}\"")
file(WRITE "${OUTPUT_DIR}/vorerev-${VERSION}.json" "${entry}\n")

set(feed_file "${OUTPUT_DIR}/releases.json")
set(releases "[]")
if(EXISTS "${feed_file}")
  file(READ "${feed_file}" feed)
  string(JSON old_releases ERROR_VARIABLE bad GET "${feed}" "releases")
  if(bad)
    message(FATAL_ERROR "pack-release: '${feed_file}' is not a release feed: ${bad}")
  endif()
  string(JSON count LENGTH "${old_releases}")
  set(kept 0)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON release GET "${old_releases}" ${index})
      string(JSON release_version GET "${release}" "version")
      if(NOT release_version STREQUAL VERSION)
        string(JSON releases SET "${releases}" ${kept} "${release}")
        math(EXPR kept "${kept} + 1")
      endif()
    endforeach()
  endif()
  string(JSON releases SET "${releases}" ${kept} "${entry}")
else()
  string(JSON releases SET "${releases}" 0 "${entry}")
endif()
file(WRITE "${feed_file}.new" "{\"releases\": ${releases}}\n")
file(RENAME "${feed_file}.new" "${feed_file}")

message(STATUS "Release ${VERSION}: ${package} (${size} bytes, SHA-256 ${sha256}); feed ${feed_file}")
