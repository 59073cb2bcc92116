# The zip for Windows users (`make windows`): spincloud.exe, spincloud-capture.exe and the
# screensaver spincloud.scr, linked statically so that they need no DLL but the system's; the
# driver file with its comments beside them, where the programs look for it; the README as text;
# the licences of spincloud and of what is linked into the programs (the MinGW-w64 runtime and
# winpthreads, GCC's runtime libraries, zlib), from Debian's packages of them.
set(SPINCLOUD_ZIP_NAME spincloud-${PROJECT_VERSION}-windows-x86_64)
set(zip_folder ${PROJECT_BINARY_DIR}/${SPINCLOUD_ZIP_NAME})
set(programs spincloud spincloud-capture)
if(SPINCLOUD_WIN32)
  list(APPEND programs spincloud-screensaver)
endif()
set(copy_programs)
foreach(program IN LISTS programs)
  list(APPEND copy_programs COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${zip_folder}/)
  if(CMAKE_STRIP)
    list(APPEND copy_programs COMMAND ${CMAKE_STRIP} ${zip_folder}/$<TARGET_FILE_NAME:${program}>)
  endif()
endforeach()
set(doc /usr/share/doc)
add_custom_target(windows-zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_folder} ${zip_folder}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}/licences
  ${copy_programs}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/bgi/EGAVGA.BGI ${zip_folder}/EGAVGA.BGI
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${zip_folder}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${zip_folder}/licences/spincloud.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${doc}/mingw-w64-common/copyright ${zip_folder}/licences/mingw-w64.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${doc}/gcc-mingw-w64-base/copyright ${zip_folder}/licences/gcc-runtime.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${doc}/libz-mingw-w64-dev/copyright ${zip_folder}/licences/zlib.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
          ${CMAKE_COMMAND} -E tar cf ${SPINCLOUD_ZIP_NAME}.zip --format=zip ${SPINCLOUD_ZIP_NAME}
  DEPENDS ${programs}
  COMMENT "Packing ${SPINCLOUD_ZIP_NAME}.zip"
  VERBATIM)
