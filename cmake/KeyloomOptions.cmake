# One interface target carries the language level, warnings and Qt strictness,
# so every library, tool and test is built the same way.
add_library(keyloom_options INTERFACE)
target_compile_features(keyloom_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
# Warnings are errors only where the team builds (the presets and CI turn
# KEYLOOM_WERROR on): packagers build Release with their own compilers and
# flags, where a new compiler's false positive must not stop the build.
option(KEYLOOM_WERROR "Treat warnings as errors (the team's presets and CI)" OFF)
if(MSVC)
  target_compile_options(keyloom_options INTERFACE /W4 /utf-8)
  if(KEYLOOM_WERROR)
    target_compile_options(keyloom_options INTERFACE /WX)
  endif()
else()
  target_compile_options(keyloom_options INTERFACE -Wall -Wextra -Wpedantic)
  if(KEYLOOM_WERROR)
    target_compile_options(keyloom_options INTERFACE -Werror)
  endif()
endif()
target_compile_definitions(keyloom_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(WIN32)
  # <windows.h> without its rarely used parts and its min/max macros, for every file.
  target_compile_definitions(keyloom_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

set(KEYLOOM_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(KEYLOOM_SANITIZE)
  target_compile_options(keyloom_options INTERFACE
    -fsanitize=${KEYLOOM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(keyloom_options INTERFACE -fsanitize=${KEYLOOM_SANITIZE})
endif()
