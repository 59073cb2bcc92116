/*
 * Opens the three FFmpeg libraries and fills one table of function pointers, which the rest of the
 * program calls through. The outcome, success or failure, is settled by the first call and shared
 * by all later ones.
 */
#include "platform/recording/mp4_libraries.h"

#include "platform/recording/writers.h"

#include "platform/host/library_functions.h"

namespace {

// libavutil.so.57 and so on: the sonames of the versions whose headers this is built with.
constexpr const char* AvutilName = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* AvcodecName = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* AvformatName = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

bool Load(Mp4Libraries& libraries)
{
    void* avutil = dlopen(AvutilName, RTLD_NOW | RTLD_LOCAL);
    // A failed open leaves the later handles null, so testing avformat alone covers all three.
    void* avcodec = avutil != nullptr ? dlopen(AvcodecName, RTLD_NOW | RTLD_LOCAL) : nullptr;
    void* avformat = avcodec != nullptr ? dlopen(AvformatName, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (avformat == nullptr)
        return false;
    bool found = true;
// The lookup stands before `&& found`, so it still runs after an earlier miss, and one miss keeps
// the result false.
#define SPINCLOUD_FROM_AVUTIL(name) found = FindLibraryFunction(avutil, #name, libraries.name) && found;
#define SPINCLOUD_FROM_AVCODEC(name) found = FindLibraryFunction(avcodec, #name, libraries.name) && found;
#define SPINCLOUD_FROM_AVFORMAT(name) found = FindLibraryFunction(avformat, #name, libraries.name) && found;
    SPINCLOUD_AVUTIL_FUNCTIONS(SPINCLOUD_FROM_AVUTIL)
    SPINCLOUD_AVCODEC_FUNCTIONS(SPINCLOUD_FROM_AVCODEC)
    SPINCLOUD_AVFORMAT_FUNCTIONS(SPINCLOUD_FROM_AVFORMAT)
#undef SPINCLOUD_FROM_AVUTIL
#undef SPINCLOUD_FROM_AVCODEC
#undef SPINCLOUD_FROM_AVFORMAT
    return found;
}

}  // namespace

const Mp4Libraries* LoadMp4Libraries()
{
    // Initialised once even when threads race here; a nullptr is kept too, so a failed load is not
    // tried again.
    static const Mp4Libraries* const loaded = [] {
        // Static, because the pointer returned must outlive the lambda.
        static Mp4Libraries libraries;
        return Load(libraries) ? &libraries : nullptr;
    }();
    return loaded;
}

const char* Mp4LibrariesMissing()
{
    if (LoadMp4Libraries() != nullptr)
        return nullptr;
    // The literals join at compile time: major version 59 gives "libavcodec59". The text is the
    // same whichever library or function was not found.
    return "MP4 needs libavcodec" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) " and libavformat" AV_STRINGIFY(
        LIBAVFORMAT_VERSION_MAJOR) ": install them, or record .apng";
}
