# What a build without GoogleTest (the minimal build) checks with ctest alone: the parts it left
# out are named when asked for, and it draws the same pages as a full build. Each check is a run
# of tests/build_check.cmake; one that cannot run here says "Skipped" and why.
set(SPINCLOUD_REFERENCE_CAPTURE "" CACHE FILEPATH
    "A full build's spincloud-capture, whose pages this build's must equal (empty: not compared)")

function(add_build_check name)
  add_test(NAME Minimal.${name}
           COMMAND ${CMAKE_COMMAND} -DCHECK=${name} -DPROGRAM=$<TARGET_FILE:spincloud>
                   -DCAPTURE=$<TARGET_FILE:spincloud-capture> -DREFERENCE=${SPINCLOUD_REFERENCE_CAPTURE}
                   -DFOLDER=${PROJECT_BINARY_DIR}/build-checks/${name}
                   -P ${CMAKE_CURRENT_LIST_DIR}/build_check.cmake)
  set_tests_properties(Minimal.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped\n" TIMEOUT 120)
endfunction()

if(NOT SPINCLOUD_WINDOW)
  add_build_check(AnOptionLeftOutIsNamed)
endif()
if(NOT SPINCLOUD_VIDEO AND ZLIB_FOUND)
  add_build_check(Mp4IsRefusedAndSaidSoAndApngWritten)
endif()
add_build_check(TheSamePagesAsTheFullBuild)
