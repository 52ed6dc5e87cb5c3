# Warnings every target of ours gets; third-party headers come in as system headers.
function(tolmira_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wnon-virtual-dtor -Wcast-align)
  if(TOLMIRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(TOLMIRA_WERROR "Treat warnings as errors" OFF)
