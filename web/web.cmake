# The web build (emcmake cmake): the demo as one self-contained page, spincloud.html, and the
# capture tool for Node, writing raw pages only. Included from the top-level CMakeLists.txt.

target_sources(spincloud_platform PRIVATE src/platform/canvas.cpp)

set(SPINCLOUD_CANVAS_LIBRARY ${PROJECT_SOURCE_DIR}/src/platform/canvas.js)
# The browser gets its turn inside these calls; Asyncify lets the frame loop keep its shape.
set(SPINCLOUD_WEB_LINK_OPTIONS
  --js-library=${SPINCLOUD_CANVAS_LIBRARY}
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=[\"canvas_sleep_until\",\"canvas_wait_animation_frame\"]"
  # Only the frame loop (inlined into main) and the backend's show wait: a smaller, faster program.
  "-sASYNCIFY_ONLY=[\"main\",\"canvas_backend::Show(int)\"]"
  -sSINGLE_FILE=1
  -sMALLOC=emmalloc
  -sINITIAL_MEMORY=4MB
  -sTOTAL_STACK=256KB
  -sEXPORTED_FUNCTIONS=_main,_spincloud_fix_seed)

set_target_properties(spincloud PROPERTIES SUFFIX .html)
target_link_options(spincloud PRIVATE ${SPINCLOUD_WEB_LINK_OPTIONS}
  --shell-file=${PROJECT_SOURCE_DIR}/web/shell.html
  -sENVIRONMENT=web
  -sMODULARIZE=1
  -sEXPORT_NAME=createSpincloud
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sFILESYSTEM=0
  -sMINIFY_HTML=0)  # Debian's emscripten calls htmlmin wrongly
set_property(TARGET spincloud APPEND PROPERTY LINK_DEPENDS
  ${PROJECT_SOURCE_DIR}/web/shell.html ${SPINCLOUD_CANVAS_LIBRARY})

add_executable(spincloud-capture tools/capture/main.cpp tools/capture/options.cpp tools/capture/output_file.cpp
  tools/capture/raw_writer.cpp)
target_link_libraries(spincloud-capture PRIVATE ${SPINCLOUD_PROGRAM_LIBS})
set_target_properties(spincloud-capture PROPERTIES SUFFIX .js)
target_link_options(spincloud-capture PRIVATE ${SPINCLOUD_WEB_LINK_OPTIONS}
  -sENVIRONMENT=node
  -sNODERAWFS=1
  -sEXIT_RUNTIME=1)
set_property(TARGET spincloud-capture APPEND PROPERTY LINK_DEPENDS ${SPINCLOUD_CANVAS_LIBRARY})
