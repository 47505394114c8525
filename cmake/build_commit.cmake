# Writes OUT with the commit the source tree SRC is at, for `clipwagon --version` and the About
# box; the file is only rewritten when the commit changes, so a build after a commit recompiles
# one file. Outside a git checkout (a source tarball) the commit is empty.
execute_process(COMMAND git -C "${SRC}" rev-parse --short=10 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  set(commit "")
endif()
set(content "// Made by cmake/build_commit.cmake at build time.\n#include \"app/version.h\"\n\nconst char* const BuildCommit = \"${commit}\";\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
