# Builds one program of sdcc's own library modules, run by cmake -P in the
# program's folder:
#   -DSDCC=... -DSDASZ80=... -DCRT0=<start-up> -DMAIN=<main's C file>
#   -DNAME=<program> -DSOURCES=<file listing the library's C files, one a line>
# Each library module is compiled for the Z80 with --debug; one that does not
# compile for the Z80 (written for another of sdcc's ports) is left out and
# named in skipped.txt, the others in modules.txt. The program is linked as
# the README's programs are (start-up first, code from 0200h, variables from
# 9100h); any warning of the linker (a clash of names, a name nobody
# defines) fails the build, so that the program is whole.
foreach(var SDCC SDASZ80 CRT0 MAIN NAME SOURCES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_library_program: -D${var}=... missing")
  endif()
endforeach()

file(STRINGS ${SOURCES} sources)
set(rels)
set(modules)
set(skipped)
execute_process(COMMAND ${SDASZ80} -g -o crt0.rel ${CRT0} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CRT0}: sdasz80 failed")
endif()
execute_process(COMMAND ${SDCC} -mz80 --debug -c -o library_main.rel ${MAIN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MAIN}: sdcc failed")
endif()
foreach(source ${sources})
  get_filename_component(module ${source} NAME_WE)
  execute_process(COMMAND ${SDCC} -mz80 --debug -c -o ${module}.rel ${source}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    list(APPEND rels ${module}.rel)
    list(APPEND modules ${module})
  else()
    list(APPEND skipped ${module})
  endif()
endforeach()
if(NOT modules)
  message(FATAL_ERROR "${NAME}: no library module compiled for the Z80")
endif()

execute_process(
  COMMAND ${SDCC} -mz80 --debug --no-std-crt0 --code-loc 0x0200 --data-loc 0x9100 -o ${NAME}.ihx
          crt0.rel library_main.rel ${rels}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(STRIP "${out}${err}" said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "${NAME}: the link of the library modules failed or warned:\n${said}")
endif()

string(JOIN "\n" text ${modules})
file(WRITE modules.txt "${text}\n")
string(JOIN "\n" text ${skipped})
file(WRITE skipped.txt "${text}\n")
