// The documentation columns of the program's tables (driver-file keys, Controls): written into
// the shipped driver file, the manual and --help. The web page carries none of those, so its
// build leaves the texts out, for a smaller page.
#pragma once

#ifdef SPINCLOUD_CANVAS
#define SPINCLOUD_DOC(text) ""
#else
#define SPINCLOUD_DOC(text) text
#endif
