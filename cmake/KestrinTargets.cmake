# The libraries every folder adds its sources to:
#   kestrin_base      portable text helpers (UTF-8, white space, "{}" templates, numbers)
#   kestrin_platform  thin operating-system layer (*_posix.cpp natively, *_win.cpp for Windows)
#   kestrin_core      the portable core: JSON, gateway client, settings, watching logic;
#                     it never includes <windows.h>
#   kestrin_win       the Windows program without its entry point (Windows only; made
#                     in src/ui)
add_library(kestrin_base STATIC)
add_library(kestrin_platform STATIC)
add_library(kestrin_core STATIC)
target_link_libraries(kestrin_platform PUBLIC kestrin_base)
target_link_libraries(kestrin_core PUBLIC kestrin_platform)

foreach(lib kestrin_base kestrin_platform kestrin_core)
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${lib} PRIVATE ${KESTRIN_WARNINGS})
endforeach()

find_package(Threads REQUIRED)
target_link_libraries(kestrin_platform PUBLIC Threads::Threads)

if(WIN32)
  target_link_libraries(kestrin_platform PUBLIC ws2_32)
endif()

# Adds the platform file of the current target system: name_win.cpp or name_posix.cpp.
function(kestrin_platform_sources)
  foreach(name ${ARGN})
    if(WIN32)
      target_sources(kestrin_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}_win.cpp)
    else()
      target_sources(kestrin_platform PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}_posix.cpp)
    endif()
  endforeach()
endfunction()

# kestrin_win is made here rather than in src/ui because the folders below ui (persist,
# alerts) add their Windows-only files to it before src/ui is read.
if(WIN32)
  add_library(kestrin_win STATIC)
  target_include_directories(kestrin_win PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(kestrin_win PRIVATE ${KESTRIN_WARNINGS})
  # No winmm: it is no known DLL, so sound_win.cpp loads it from System32 at the first
  # sound rather than import it (scripts/check-imports.sh holds the allowed imports).
  target_link_libraries(kestrin_win PUBLIC kestrin_core
    comctl32 comdlg32 shell32 ole32 uuid advapi32 user32 gdi32)
endif()
