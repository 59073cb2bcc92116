# The programs' icon and version information, and the screensaver's settings dialog, as resources
# built with windres. The icon is made as the installed one is (install.cmake), by the capture
# tool and spincloud-icon, which run here: they are built for this machine in host-tools/.
enable_language(RC)
include(ExternalProject)
set(host_tools ${PROJECT_BINARY_DIR}/host-tools)
set(ico_sizes 16 32 48 64 256)  # of those install.cmake makes
set(ico_pngs)
foreach(size IN LISTS ico_sizes)
  list(APPEND ico_pngs ${host_tools}/icons/${size}x${size}/spincloud.png)
endforeach()
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(host_tools_build $(MAKE) spincloud_icons)  # within this build's make and its jobs
else()
  set(host_tools_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target spincloud_icons)
endif()
ExternalProject_Add(spincloud_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_tools}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF -DSPINCLOUD_TESTS=OFF
             -DSPINCLOUD_BENCHMARKS=OFF -DSPINCLOUD_WINDOW=OFF -DSPINCLOUD_TERMINAL=OFF -DSPINCLOUD_VIDEO=OFF
             -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON
  BUILD_COMMAND ${host_tools_build}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${host_tools}/spincloud-icon ${ico_pngs})
set(SPINCLOUD_ICO ${PROJECT_BINARY_DIR}/icons/spincloud.ico)
add_custom_command(OUTPUT ${SPINCLOUD_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons
  COMMAND ${host_tools}/spincloud-icon --ico ${SPINCLOUD_ICO} ${ico_pngs}
  DEPENDS spincloud_host_tools ${ico_pngs}
  COMMENT "Making the Windows programs' icon")
add_custom_target(spincloud_ico DEPENDS ${SPINCLOUD_ICO})

# One resource script for each program: target, its description, whether it has the dialog.
function(spincloud_resources target description settings_dialog)
  get_target_property(RESOURCE_NAME ${target} OUTPUT_NAME)
  if(NOT RESOURCE_NAME)
    set(RESOURCE_NAME ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix .exe)
  endif()
  set(RESOURCE_FILE ${RESOURCE_NAME}${suffix})
  set(RESOURCE_DESCRIPTION "${description}")
  set(RESOURCE_SETTINGS_DIALOG ${settings_dialog})
  set(script ${PROJECT_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/platform/win32/resources.rc.in ${script} @ONLY)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
    "${SPINCLOUD_ICO};${PROJECT_SOURCE_DIR}/src/platform/win32/resource_ids.h")
  # Apart from the program's own sources: windres takes none of the compiler's options.
  add_library(${target}_resources OBJECT ${script})
  target_include_directories(${target}_resources PRIVATE ${PROJECT_SOURCE_DIR}/src)
  add_dependencies(${target}_resources spincloud_ico)
  target_link_libraries(${target} PRIVATE ${target}_resources)
endfunction()
spincloud_resources(spincloud "spincloud: a cloud of 4096 points spinning on an emulated VGA display" 1)
spincloud_resources(spincloud-capture "spincloud-capture: records the spincloud demo to files" 0)
if(SPINCLOUD_WIN32)
  spincloud_resources(spincloud-screensaver "spincloud screensaver" 1)
  # A window program: started from Explorer it has no console; from one, it writes to that one.
  set_target_properties(spincloud PROPERTIES WIN32_EXECUTABLE ON)
endif()

# The zip for Windows users (`make windows`): spincloud.exe, spincloud-capture.exe and the
# screensaver spincloud.scr, linked statically so that they need no DLL but the system's; the
# driver file with its comments beside them, where the programs look for it; a README of its own;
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
# The zip's own README, for a Windows user: what each file is, the screensaver, the settings.
set(windows_readme ${PROJECT_BINARY_DIR}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/data/windows/README.txt ${windows_readme} @ONLY NEWLINE_STYLE CRLF)
add_custom_target(windows-zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_folder} ${zip_folder}.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}/licences
  ${copy_programs}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/bgi/EGAVGA.BGI ${zip_folder}/EGAVGA.BGI
  COMMAND ${CMAKE_COMMAND} -E copy ${windows_readme} ${zip_folder}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${zip_folder}/licences/spincloud.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${doc}/mingw-w64-common/copyright ${zip_folder}/licences/mingw-w64.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${doc}/gcc-mingw-w64-base/copyright ${zip_folder}/licences/gcc-runtime.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${doc}/libz-mingw-w64-dev/copyright ${zip_folder}/licences/zlib.txt
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
          ${CMAKE_COMMAND} -E tar cf ${SPINCLOUD_ZIP_NAME}.zip --format=zip ${SPINCLOUD_ZIP_NAME}
  DEPENDS ${programs}
  COMMENT "Packing ${SPINCLOUD_ZIP_NAME}.zip"
  VERBATIM)
