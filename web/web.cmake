# The web build (emcmake cmake, make web): the demo as one self-contained page, spincloud.html,
# and the capture tool for Node. Included from the top-level CMakeLists.txt.

# Every library built for the page's size (the per-point arithmetic in draw.cpp keeps its -O3) and
# linked as one program, so that what the page never calls is left out.
target_compile_options(spincloud_options INTERFACE -Oz -flto)
target_link_options(spincloud_options INTERFACE -flto)

target_sources(spincloud_platform PRIVATE src/platform/canvas/canvas.cpp)
target_link_libraries(spincloud_platform PRIVATE spincloud_scaler)
target_compile_definitions(spincloud_platform PRIVATE SPINCLOUD_CANVAS)

set(SPINCLOUD_WEB_LIBRARIES ${PROJECT_SOURCE_DIR}/src/platform/host/web.js ${PROJECT_SOURCE_DIR}/src/platform/canvas/canvas.js)
set(SPINCLOUD_WEB_LINK_OPTIONS
  --js-library=${PROJECT_SOURCE_DIR}/src/platform/host/web.js
  --js-library=${PROJECT_SOURCE_DIR}/src/platform/canvas/canvas.js
  # The browser gets its turn in the host's sleep. Only the calls on the way there keep their
  # place across it (the frame loop is inlined into main): a smaller and faster program.
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=[\"host_sleep_until\"]"
  "-sASYNCIFY_ONLY=[\"main\",\"HostSleepUntil(double)\",\"canvas_backend::Show(unsigned.char.const*)\"]"
  -sSINGLE_FILE=1
  -sMALLOC=emmalloc
  -sINITIAL_MEMORY=4MB
  -sALLOW_MEMORY_GROWTH=1  # the view's pixels: 4.9 MB at 1280x960, 33 MB at 3840x2160
  -sTOTAL_STACK=256KB
  -sEXPORTED_FUNCTIONS=_main,_spincloud_option,_canvas_fit,_canvas_screen_pixels,_canvas_size_view,_canvas_paint,_canvas_changes)

# The shell as the page carries it: without its whole-line comments and indentation, which
# emscripten's own HTML minifier would take out where it worked (Debian's calls it wrongly).
file(READ ${PROJECT_SOURCE_DIR}/web/shell.html SPINCLOUD_SHELL)
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" SPINCLOUD_SHELL "${SPINCLOUD_SHELL}")
string(REGEX REPLACE "<!--[^>]*-->\n" "" SPINCLOUD_SHELL "${SPINCLOUD_SHELL}")
string(REGEX REPLACE "\n[ \t]+" "\n" SPINCLOUD_SHELL "${SPINCLOUD_SHELL}")
file(WRITE ${PROJECT_BINARY_DIR}/shell.html "${SPINCLOUD_SHELL}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/shell.html)

set_target_properties(spincloud PROPERTIES SUFFIX .html)
target_link_options(spincloud PRIVATE ${SPINCLOUD_WEB_LINK_OPTIONS}
  -Os               # small, with the runtime's word-wide memcpy and memset (-Oz has byte loops)
  --shell-file=${PROJECT_BINARY_DIR}/shell.html
  -sENVIRONMENT=web
  -sMODULARIZE=1
  -sEXPORT_NAME=createSpincloud
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sFILESYSTEM=0    # the page's one file, its driver file, comes through host/web.js
  -sTEXTDECODER=2   # every browser has TextDecoder: no decoder of the page's own
  "-sINCOMING_MODULE_JS_API=[\"print\",\"printErr\",\"noInitialRun\",\"instantiateWasm\"]"  # what the page gives the module
  -sMINIFY_HTML=0)  # Debian's emscripten calls htmlmin wrongly
set_property(TARGET spincloud APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/shell.html
  ${SPINCLOUD_WEB_LIBRARIES} ${PROJECT_SOURCE_DIR}/web/pack-page.mjs)
# The WebAssembly deflated into the page, which inflates it itself: the page at about half its size.
find_program(SPINCLOUD_NODE NAMES node nodejs REQUIRED)
add_custom_command(TARGET spincloud POST_BUILD
  COMMAND ${SPINCLOUD_NODE} ${PROJECT_SOURCE_DIR}/web/pack-page.mjs $<TARGET_FILE:spincloud>
  VERBATIM)

# Under Node, with the real file system: raw pages and YUV4MPEG2 only (no zlib or giflib here).
set_target_properties(spincloud-capture PROPERTIES SUFFIX .js)
target_link_options(spincloud-capture PRIVATE ${SPINCLOUD_WEB_LINK_OPTIONS}
  -sENVIRONMENT=node
  -sNODERAWFS=1
  -sEXIT_RUNTIME=1)
set_property(TARGET spincloud-capture APPEND PROPERTY LINK_DEPENDS ${SPINCLOUD_WEB_LIBRARIES})
