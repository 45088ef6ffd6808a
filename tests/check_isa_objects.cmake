cmake_minimum_required(VERSION 3.18)
# Fails if an object built for an optional instruction set (the *_avx2 and
# *_neon files among OBJECTS) defines a weak symbol. An inline function or a
# template emitted there is a copy the linker may pick for every caller, and
# then code that must run on any processor holds AVX2 or NEON instructions:
# a crash with SIGILL in the host on a processor without them.
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "_(avx2|neon)\\.cpp\\.o(bj)?$")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND ${NM} -C --defined-only ${object}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REPLACE "\n" ";" symbol_lines "${symbols}")
  foreach(line IN LISTS symbol_lines)
    if(line MATCHES "^[0-9a-fA-F]+ [WVu] (.+)$")
      message(FATAL_ERROR "${object} defines the weak symbol '${CMAKE_MATCH_1}': "
        "keep the helpers of an instruction-set file local to it (an anonymous namespace)")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no instruction-set objects among OBJECTS")
endif()
message(STATUS "${checked} instruction-set objects define no weak symbol")
