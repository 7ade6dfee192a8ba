# Builds one target program with sdcc, run by cmake -P:
#   -DRECIPE=<recipe file> -DOUT_DIR=<folder that gets the program's files>
#   [-DCACHE_DIR=<folder shared by several builds> -DBUILD_ROOT=<this build's folder>]
# The recipe (written by halv80_sdcc_build at configure time) lists the files
# the program is made of, input(<file>...), and the commands that make it,
# step(<command> <arguments>...), each run in the program's folder.
#
# Without CACHE_DIR the steps run in OUT_DIR. With it, the program is built
# once for every build that shares the folder: its files are kept under a key
# made of the steps, the contents of the inputs and of the tools the steps
# run, where a path into this build's folder counts only from there on (so
# that two builds of one source tree find each other's programs); a build that finds the key copies them into OUT_DIR, one that does not
# runs the steps in a folder of its own in the cache and keeps what they made
# there under the key. The files copied get the time of the copy, so that a
# program kept from an earlier build is never older than its sources.
cmake_minimum_required(VERSION 3.25)
foreach(var RECIPE OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "sdcc_build: -D${var}=... missing")
  endif()
endforeach()

set(inputs)
set(step_count 0)
set(key_text "")
macro(input)
  list(APPEND inputs ${ARGN})
endmacro()
macro(step)
  math(EXPR step_count "${step_count} + 1")
  set(step_${step_count} ${ARGN})
  string(APPEND key_text "step ${ARGN}\n")
endmacro()
include(${RECIPE})

# Runs every step in `folder`; the first that fails ends the build, and
# takes `folder` with it when `discard` is set (a folder of the cache, which
# keeps no half-built program).
function(run_steps folder discard)
  foreach(i RANGE 1 ${step_count})
    execute_process(COMMAND ${step_${i}} WORKING_DIRECTORY ${folder} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      if(discard)
        file(REMOVE_RECURSE ${folder})
      endif()
      string(JOIN " " shown ${step_${i}})
      message(FATAL_ERROR "failed (${status}): ${shown}")
    endif()
  endforeach()
endfunction()

if(NOT CACHE_DIR)
  file(MAKE_DIRECTORY ${OUT_DIR})
  run_steps(${OUT_DIR} OFF)
  return()
endif()

# The key: the steps, then each input's and each tool's contents.
set(tools)
foreach(i RANGE 1 ${step_count})
  list(GET step_${i} 0 tool)
  # a tool named without its folder is the one PATH finds
  if(NOT IS_ABSOLUTE ${tool})
    find_program(found_${i} ${tool} NO_CACHE)
    if(found_${i})
      set(tool ${found_${i}})
    endif()
  endif()
  list(APPEND tools ${tool})
endforeach()
list(REMOVE_DUPLICATES tools)
foreach(file ${inputs} ${tools})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "sdcc_build: ${file} does not exist")
  endif()
  file(SHA256 ${file} sum)
  string(APPEND key_text "file ${file} ${sum}\n")
endforeach()
if(BUILD_ROOT)
  string(REPLACE "${BUILD_ROOT}/" "<build>/" key_text "${key_text}")
endif()
string(SHA256 key "${key_text}")
set(entry ${CACHE_DIR}/${key})

# not kept yet? (an entry is complete once it has its name)
if(NOT IS_DIRECTORY ${entry})
  string(RANDOM LENGTH 12 tag)
  set(work ${CACHE_DIR}/building-${tag})
  file(MAKE_DIRECTORY ${work})
  file(WRITE ${work}/.key "${key_text}")
  run_steps(${work} ON)
  file(RENAME ${work} ${entry} RESULT renamed)
  # another build kept the same program meanwhile: its copy serves as well
  if(NOT renamed EQUAL 0)
    file(REMOVE_RECURSE ${work})
  endif()
endif()

file(GLOB kept LIST_DIRECTORIES false RELATIVE ${entry} ${entry}/*)
list(REMOVE_ITEM kept .key)
file(MAKE_DIRECTORY ${OUT_DIR})
foreach(name ${kept})
  file(COPY_FILE ${entry}/${name} ${OUT_DIR}/${name})
  file(TOUCH_NOCREATE ${OUT_DIR}/${name})
endforeach()
