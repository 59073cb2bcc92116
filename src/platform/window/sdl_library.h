// SDL2, loaded with dlopen by its Debian soname when a window is first opened, so that a run in
// the terminal, headless or of --version loads none of it (nor the dozens of libraries it brings:
// sound, input, GL). Built with SDL's headers, which give the functions' types.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

// The SDL functions the window calls.
#define SPINCLOUD_SDL_FUNCTIONS(F)                                                                                     \
    F(SDL_CreateRGBSurfaceWithFormat) F(SDL_CreateRenderer) F(SDL_CreateTexture) F(SDL_CreateWindow)                  \
    F(SDL_CreateWindowFrom) F(SDL_DestroyRenderer) F(SDL_DestroyTexture) F(SDL_DestroyWindow) F(SDL_FillRect)         \
    F(SDL_EventState) F(SDL_FreeSurface) F(SDL_GetCurrentDisplayMode) F(SDL_GetCurrentVideoDriver) F(SDL_GetDisplayBounds)              \
    F(SDL_GetDisplayUsableBounds) F(SDL_GetError) F(SDL_GetGlobalMouseState) F(SDL_GetNumVideoDisplays)               \
    F(SDL_GetRendererInfo) F(SDL_GetRendererOutputSize) F(SDL_GetWindowDisplayIndex) F(SDL_GetWindowFlags)            \
    F(SDL_GetWindowPosition) F(SDL_GetWindowSize) F(SDL_GetWindowSurface) F(SDL_GetWindowWMInfo)                      \
    F(SDL_InitSubSystem) F(SDL_LockSurface) F(SDL_MapRGB) F(SDL_PeepEvents) F(SDL_PumpEvents) F(SDL_Quit) F(SDL_QuitSubSystem)            \
    F(SDL_RaiseWindow) F(SDL_RenderCopy) F(SDL_RenderPresent) F(SDL_SetHint) F(SDL_SetHintWithPriority)               \
    F(SDL_SetWindowFullscreen) F(SDL_SetWindowPosition) F(SDL_SetWindowSize) F(SDL_SetWindowTitle)                    \
    F(SDL_StartTextInput) F(SDL_UnlockSurface) F(SDL_UpdateTexture) F(SDL_UpdateWindowSurfaceRects)

struct SdlLibrary {
#define SPINCLOUD_SDL_POINTER(name) decltype(&::name) name = nullptr;
    SPINCLOUD_SDL_FUNCTIONS(SPINCLOUD_SDL_POINTER)
#undef SPINCLOUD_SDL_POINTER
};

// The library's soname, for messages.
extern const char* const SdlLibraryName;

// SDL with every function found, loaded on the first call; nullptr when it or a function is
// missing. It stays loaded until the program ends.
const SdlLibrary* LoadSdlLibrary();
