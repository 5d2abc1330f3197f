# Build-speed settings shared by every target: debug information level, the
# linker, and unity batches by folder. None changes what the code does.

# Debug information. "full" is the compiler's -g; "lines" keeps line tables
# only (-g1), enough for backtraces and sanitizer reports with file:line, at
# a fraction of the compile, link and disk cost.
set(LEDGORA_DEBUG_INFO "full" CACHE STRING "Debug information: full or lines")
set_property(CACHE LEDGORA_DEBUG_INFO PROPERTY STRINGS full lines)
if(LEDGORA_DEBUG_INFO STREQUAL "lines")
  # Comes after the build type's -g on the command line, so it wins.
  add_compile_options(-g1)
elseif(NOT LEDGORA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "LEDGORA_DEBUG_INFO must be full or lines, not ${LEDGORA_DEBUG_INFO}")
endif()

# The linker: lld (Debian's `lld`, installed by scripts/setup.sh) links the
# test program several times faster than the default ld.bfd.
set(LEDGORA_LINKER "auto" CACHE STRING "Linker: auto (lld when present), lld, gold or default")
set_property(CACHE LEDGORA_LINKER PROPERTY STRINGS auto lld gold default)
if(LEDGORA_LINKER STREQUAL "auto")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld LEDGORA_HAVE_LLD)
  if(LEDGORA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
elseif(LEDGORA_LINKER STREQUAL "lld" OR LEDGORA_LINKER STREQUAL "gold")
  add_link_options(-fuse-ld=${LEDGORA_LINKER})
elseif(NOT LEDGORA_LINKER STREQUAL "default")
  message(FATAL_ERROR "LEDGORA_LINKER must be auto, lld, gold or default, not ${LEDGORA_LINKER}")
endif()

# Unity batches: the sources of a folder, in name order, are compiled a few
# at a time as one translation unit, so the heavy headers (GoogleTest,
# nlohmann/json, the record engine) are parsed and their templates compiled
# once per batch instead of once per file. By default a batch never mixes
# folders (the way WebKit's unified sources are bundled); DEPTH n groups the
# files by the first n parts of their folder's path instead (DEPTH 1: all of
# src/ or all of tests/ in one run of batches), so that small folders share a
# batch. Files of one group share translation units: names at namespace
# scope, in anonymous namespaces too, and macros must not clash with those
# of another file of the group, and a file must not rely on lookup finding
# an outer name that a sibling file's inner name would hide. LEDGORA_UNITY=OFF
# (or a batch of 1) compiles file by file, which suits quick edit-compile
# rounds. A batch of 32: the headers' inline functions and templates are
# compiled once per batch (the tests' 26 folder batches made 6 batches of
# all of tests/ halve their sanitizer build's compile time), and a build of
# every target still has enough batches to keep two cores busy.
option(LEDGORA_UNITY "Compile the libraries and tests in unity batches by folder" ON)
set(LEDGORA_UNITY_BATCH 32 CACHE STRING "Most source files in one unity batch")

function(ledgora_unity_by_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 unity "" "DEPTH" "")
  if(NOT LEDGORA_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder_name ${CMAKE_SOURCE_DIR} ${folder})
    if(unity_DEPTH)
      string(REPLACE "/" ";" parts "${folder_name}")
      list(SUBLIST parts 0 ${unity_DEPTH} parts)
      list(JOIN parts "/" folder_name)
    endif()
    string(MAKE_C_IDENTIFIER "${folder_name}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} ${path})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    # As many batches as the batch size needs, the files spread evenly.
    math(EXPR batches "(${count} + ${LEDGORA_UNITY_BATCH} - 1) / ${LEDGORA_UNITY_BATCH}")
    set(index 0)
    foreach(path IN LISTS files_${key})
      math(EXPR batch "${index} * ${batches} / ${count}")
      set_source_files_properties(${path} PROPERTIES UNITY_GROUP "${key}_${batch}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Precompiled headers: the library headers that nearly every file includes
# (nlohmann/json and the standard library; GoogleTest for the tests) are
# parsed once per target instead of once per translation unit.
option(LEDGORA_PCH "Precompile the common library headers" ON)
set(LEDGORA_PCH_HEADERS
  <nlohmann/json.hpp> <algorithm> <chrono> <filesystem> <functional> <map> <memory>
  <mutex> <optional> <string> <string_view> <vector>)

function(ledgora_precompile target)
  if(LEDGORA_PCH)
    target_precompile_headers(${target} PRIVATE ${LEDGORA_PCH_HEADERS} ${ARGN})
  endif()
endfunction()
