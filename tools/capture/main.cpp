// spincloud-capture: runs the demo on the headless display and writes what it drew.
#include "app/demo.h"
#include "build_config.h"
#include "capture/options.h"
#include "platform/headless/headless.h"
#include "platform/host/host.h"
#include "platform/services/program_end.h"
#include "platform/services/random.h"
#include "platform/recording/output_file.h"
#include "platform/services/runtime.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Held at file scope so that Fail can drop it both from main and from inside the picture callback.
// It is null until the recording opens and again after a failure.
std::unique_ptr<PictureWriter> Writer;

[[noreturn]] void Fail(const std::string& error)
{
    Writer.reset();  // its threads stopped, and the unfinished file removed
    EndSaying(error, ExitFailure);
}

// A progress line on a terminal, a few times a second.
class Progress {
public:
    explicit Progress(long total) : total_(total), shown_(HostIsTerminal(STDERR_FILENO)) {}
    void Count()
    {
        ++done_;
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Between pictures the line is redrawn at most once in 250 ms; the last picture skips that
        // wait, so the line ends on the full count and gets its newline.
        if (done_ != total_ && now - last_ < std::chrono::milliseconds(250))
            return;
        last_ = now;
        const std::string line = ProgramLine("frame " + std::to_string(done_) + " of " + std::to_string(total_));
        std::fprintf(stderr, "\r%s", line.c_str());
        if (done_ == total_)
            std::fputc('\n', stderr);
    }

private:
    long total_;
    long done_ = 0;
    bool shown_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int main(int argc, char** argv)
{
    NameProgram("spincloud-capture");
    CaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "%s\ntry 'spincloud-capture --help'\n", ProgramLine(error).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(CaptureUsage().c_str(), stdout);
        EndProgram(0);
    }
    if (options.version) {
        std::printf("spincloud-capture %s\n", SpincloudVersion);
        EndProgram(0);
    }
    if (options.out == "-" && HostIsTerminal(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s\ntry 'spincloud-capture --help'\n",
                     ProgramLine("standard output is a terminal: the raw pages go to a file or a pipe").c_str());
        return 2;
    }

    StartRuntime();
    WatchSignals(SignalWatch::AtOnce, options.out == "-");  // a write may wait on its reader
    if (options.seed)
        FixRandomizeSeed(*options.seed);
    // A successful parse without --help or --version leaves options.format set, so it can be
    // dereferenced here.
    Writer = OpenRecording(*options.format, options.out, options.recording, error);
    if (!Writer)
        Fail(error);

    Progress progress(options.frames);
    HeadlessRecording recording;
    // The same number is the progress total, so the count reaches it with the last picture of the
    // run.
    recording.escape_at_frame = options.frames;
    // Holds progress by reference, so progress has to outlive MainRoutine. A failed Add can't be
    // returned through the demo, so it ends the program from here.
    recording.on_picture = [&progress](const uint8_t* page) {
        if (!Writer)
            return;  // failed, and ending
        std::string problem;
        if (!Writer->Add(page, problem))
            Fail(problem);
        progress.Count();
    };
    // The display, with its callback and last frame, has to be in place before the demo starts
    // drawing.
    UseHeadlessDisplay(std::move(recording));
    MainRoutine();

    // Called once MainRoutine has returned, when no more pictures can arrive; a failure here still
    // ends with the failure exit code.
    if (!Writer->Finish(error))
        Fail(error);
    Writer.reset();
    EndProgram(0);
}
