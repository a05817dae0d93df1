# Installs the build into PREFIX and runs the installed program there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
include(GNUInstallDirs)
foreach(file bin/quavertix ${CMAKE_INSTALL_LIBDIR}/quavertix/vis_Quavertix.so
             ${CMAKE_INSTALL_MANDIR}/man1/quavertix.1 ${CMAKE_INSTALL_DATADIR}/applications/quavertix.desktop
             ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps/quavertix.png)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# "Open with" hands the desktop entry's command the chosen audio files.
file(READ ${PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/quavertix.desktop entry)
if(NOT entry MATCHES "\nExec=quavertix play %F\n" OR NOT entry MATCHES "\nMimeType=[^\n]*audio/mpeg;")
  message(FATAL_ERROR "the desktop entry does not open audio files: ${entry}")
endif()
# The installed program, away from the build tree, finds the installed plug-in.
set(ENV{QUAVERTIX_PLUGIN} "")
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND ${PREFIX}/bin/quavertix render --demo -o ${PREFIX}/frames/ --size 32x32 --fps 5 --seconds 0.4
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${PREFIX}/frames/frame-000001.png)
  message(FATAL_ERROR "the installed program did not render: ${status} ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
