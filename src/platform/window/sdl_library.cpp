/*
 * Opens SDL 2 at run time and looks up the listed functions by name into one table. The outcome of
 * the first call is kept, failure included, so later calls neither load nor search again.
 */
#include "platform/window/sdl_library.h"

#include "platform/host/library_functions.h"

// libSDL2-2.0.so.0: the soname of every SDL 2 release.
const char* const SdlLibraryName = "libSDL2-2.0.so.0";

namespace {

bool Load(SdlLibrary& library)
{
    void* sdl = dlopen(SdlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (sdl == nullptr)
        return false;
    bool found = true;
// The lookup stands before && so that it still runs after an earlier name has failed.
#define SPINCLOUD_FROM_SDL(name) found = FindLibraryFunction(sdl, #name, library.name) && found;
    SPINCLOUD_SDL_FUNCTIONS(SPINCLOUD_FROM_SDL)
#undef SPINCLOUD_FROM_SDL
    return found;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary()
{
    static const SdlLibrary* const loaded = [] {
        static SdlLibrary library;
        return Load(library) ? &library : nullptr;
    }();
    return loaded;
}
