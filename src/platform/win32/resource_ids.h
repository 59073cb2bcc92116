// The names of the Windows programs' resources (resources.rc.in), shared by the resource script
// and the code that loads them: windres reads only the #defines.
#pragma once

#define SPINCLOUD_SETTINGS_DIALOG 100
#define SPINCLOUD_SETTINGS_SCALING 101
#define SPINCLOUD_SETTINGS_ASPECT 102
#define SPINCLOUD_SETTINGS_STATS 103
#define SPINCLOUD_SETTINGS_FILE 104
