// The functions of a shared library opened with dlopen, each found by its name into a pointer of
// its declaration's type: what the parts that load their large libraries only when needed (SDL,
// FFmpeg's) share.
#pragma once

#include <dlfcn.h>

// Finds `name` in `library` into `function`; false (and `function` null) where it lacks it.
template <typename FunctionPointer>
bool FindLibraryFunction(void* library, const char* name, FunctionPointer& function)
{
    function = reinterpret_cast<FunctionPointer>(dlsym(library, name));
    return function != nullptr;
}
