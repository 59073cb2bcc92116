// Benchmarks: the drawing of each shape, a whole headless frame, and the GIF writer.
#include "app/demo.h"
#include "geometry/draw.h"
#include "geometry/scene.h"
#include "geometry/shapes.h"
#include "platform/terminal/braille.h"
#include "platform/terminal/terminal_encoder.h"
#include "platform/services/graph.h"
#include "platform/headless/headless.h"
#include "platform/services/random.h"
#include "platform/recording/recording.h"
#include "platform/services/palette.h"
#include "platform/services/runtime.h"
#include "platform/presentation/scaler.h"
#include "support/reference_draw.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string_view>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

void OpenHeadless()
{
    UseHeadlessDisplay({});
    int16_t driver = VGA, mode = VGAMed;
    InitGraph(driver, mode, "bgi");
    SetActivePage(0);
}

// Whole angle triples spread over the turn, the same for every run.
std::vector<std::array<int, 3>> AngleTriples()
{
    std::vector<std::array<int, 3>> triples;
    uint32_t state = 12345;
    for (int i = 0; i < 1024; ++i) {
        std::array<int, 3> triple{};
        for (int& angle : triple) {
            state = state * 1664525u + 1013904223u;
            angle = static_cast<int>(state >> 16) % 257;
        }
        triples.push_back(triple);
    }
    return triples;
}

void DrawShape(benchmark::State& state, void (*build)(), int32_t view_distance)
{
    OpenHeadless();
    build();
    ViewDistance = view_distance;
    Focal = 1000;
    CenterX = 320;
    CenterY = 175;
    const auto triples = AngleTriples();
    size_t next = 0;
    for (auto _ : state) {
        const auto& triple = triples[next++ % triples.size()];
        AngleX = triple[0];
        AngleY = triple[1];
        AngleZ = triple[2];
        DrawModel();
    }
    state.SetItemsProcessed(state.iterations() * NumPoints);
    CloseGraph();
}

// The plain 80-bit evaluation the program's DrawModel reproduces, without plotting: the ratio
// of the two in one run says what the double arithmetic gains on this machine.
void Reference(benchmark::State& state)
{
    BuildSphere();
    const auto triples = AngleTriples();
    std::vector<ReferencePoint> out(MaxPoints + 1);
    size_t next = 0;
    for (auto _ : state) {
        const auto& triple = triples[next++ % triples.size()];
        ReferenceProjection(triple[0], triple[1], triple[2], 4000, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void Headless(benchmark::State& state)
{
    FixRandomizeSeed(0x1234);
    UseHeadlessDisplay({});
    Page = 0;
    LastKey = 0;
    StartUp();
    for (auto _ : state)
        RunFrame();
    ShutDown();
}

// A second of the demo's pages, recorded on the headless display.
std::vector<std::vector<uint8_t>> RecordedPages()
{
    std::vector<std::vector<uint8_t>> pages;
    HeadlessRecording recording;
    recording.on_picture = [&pages](const uint8_t* page) { pages.emplace_back(page, page + PageSize); };
    FixRandomizeSeed(0x1234);
    UseHeadlessDisplay(recording);
    Page = 0;
    LastKey = 0;
    StartUp();
    for (int frame = 0; frame < 71; ++frame)
        RunFrame();
    ShutDown();
    return pages;
}

// One terminal picture: the page to braille cells, and the escape codes of the cells that changed.
void Braille(benchmark::State& state)
{
    const auto pages = RecordedPages();
    const BrailleLayout layout = MakeBrailleLayout(200, 60, AspectMode::Crt);
    BrailleCells cells, shown;
    std::string out;
    size_t next = 0, bytes = 0;
    for (auto _ : state) {
        out.clear();
        EncodeBraille(pages[next++ % pages.size()].data(), layout, cells);
        AppendCellChanges(cells, shown, layout, ColourDepth::Palette256, out);
        bytes += out.size();
    }
    state.counters["bytes_per_picture"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// One terminal picture in pixels, from the page to the escape codes, at the size of a 1000x750
// picture (`scaling` by the benchmark's argument): kitty's through shared memory and in the
// codes themselves (zlib and base64), and sixel.
void PixelEncoder(benchmark::State& state, const TerminalEncoder* encoder, bool shared, ScalingMode scaling)
{
    const auto pages = RecordedPages();
    TerminalGeometry terminal;
    terminal.columns = 100;
    terminal.rows = 40;
    terminal.width = 1000;
    terminal.height = 800;
    terminal.kitty_shared = shared;
    DriverSettings settings;
    settings.scaling = scaling;
    encoder->begin(terminal, settings);
    std::string out;
    size_t next = 0, bytes = 0, most = 0;
    for (auto _ : state) {
        out.clear();
        encoder->encode(pages[next++ % pages.size()].data(), out);
        bytes += out.size();
        most = std::max(most, out.size());
    }
    encoder->end();
    state.counters["bytes_per_picture"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["most_bytes"] = static_cast<double>(most);
}

// One picture into a recording, the format's compression on its worker threads included.
void Recording(benchmark::State& state, const char* extension)
{
    const auto pages = RecordedPages();

    const auto directory = std::filesystem::temp_directory_path() / ("spincloud-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    std::string error;
    const std::string name = std::string("bench") + extension;
    const RecordingFormat* format = FindRecordingFormat(name);
    if (format == nullptr || format->open == nullptr) {
        state.SkipWithError("not built into this program");
        return;
    }
    auto writer = OpenRecording(*format, (directory / name).string(), {}, error);
    size_t next = 0;
    for (auto _ : state)
        if (!writer->Add(pages[next++ % pages.size()].data(), error))
            state.SkipWithError(error.c_str());
    writer->Finish(error);
    std::filesystem::remove_all(directory);
}

// What the window paints for one page at 1280x960: each pixel that changed since the page
// before, sharply scaled (scaler.h) or repeated as `nearest` does.
void ChangedPixels(benchmark::State& state, bool sharp)
{
    const auto pages = RecordedPages();
    const SharpPicture picture = MakeSharpPicture(0, 0, 1280, 960);
    std::vector<uint32_t> output(1280 * 960);
    size_t next = 1;
    long painted = 0;
    for (auto _ : state) {
        const uint8_t* before = pages[(next - 1) % pages.size()].data();
        const uint8_t* page = pages[next % pages.size()].data();
        next = next % pages.size() + 1;
        for (int i = 0; i < PageSize; ++i) {
            if (page[i] == before[i])
                continue;
            const int x = i % PageWidth, y = i / PageWidth;
            ++painted;
            if (sharp) {
                PaintSharpPixel(picture, page, x, y, output.data(), 1280);
                continue;
            }
            const int top = y * 960 / PageHeight, bottom = (y + 1) * 960 / PageHeight;
            for (int row = top; row < bottom; ++row)
                std::fill_n(&output[static_cast<size_t>(row) * 1280 + 2 * x], 2, StandardPalette[page[i] & 15]);
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["pixels_per_page"] = static_cast<double>(painted) / static_cast<double>(state.iterations());
}

// What the window paints for one page in a 4:3 picture of width x height: the changes since the
// page before, sharply scaled or as the monitor showed them (scaling = crt).
void ChangedPicture(benchmark::State& state, bool crt, int width, int height)
{
    const auto pages = RecordedPages();
    const SharpPicture sharp = MakeSharpPicture(0, 0, width, height);
    const CrtPicture monitor = MakeCrtPicture(0, 0, width, height);
    std::vector<uint32_t> output(static_cast<size_t>(width) * static_cast<size_t>(height));
    size_t next = 1;
    for (auto _ : state) {
        const uint8_t* before = pages[(next - 1) % pages.size()].data();
        const uint8_t* page = pages[next % pages.size()].data();
        next = next % pages.size() + 1;
        if (crt) {
            PaintCrtChanges(monitor, page, before, output.data(), width);
        } else {
            for (int i = 0; i < PageSize; ++i)
                if (page[i] != before[i])
                    PaintSharpPixel(sharp, page, i % PageWidth, i / PageWidth, output.data(), width);
        }
        benchmark::DoNotOptimize(output.data());
    }

}

// The console's report, ending on what DrawModel/sphere takes against the plain 80-bit evaluation
// of the same points in the same run: the figure that holds however busy the machine is.
// Benchmark 1.8 replaced a run's error_occurred by skipped (an error or SkipWithMessage).
template <typename Run>
bool Skipped(const Run& run)
{
    if constexpr (requires { run.skipped; })
        return run.skipped != decltype(run.skipped){};
    else
        return run.error_occurred;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (Skipped(run))
                continue;
            Times& times = times_[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration)
                times.runs.push_back(run.GetAdjustedCPUTime());
            else if (run.aggregate_name == "median")
                times.median = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        const double drawn = Median("DrawModel/sphere"), reference = Median("DrawModel/sphere-80-bit-reference");
        if (drawn > 0 && reference > 0)
            GetOutputStream() << "DrawModel/sphere / DrawModel/sphere-80-bit-reference: " << drawn / reference
                              << " (" << reference / drawn << " times as fast)\n";
        ConsoleReporter::Finalize();
    }

private:
    struct Times {
        std::vector<double> runs;
        double median = 0;
    };
    std::map<std::string, Times> times_;

    double Median(const std::string& name)
    {
        Times& times = times_[name];
        if (times.median > 0 || times.runs.empty())
            return times.median;
        std::sort(times.runs.begin(), times.runs.end());
        return times.runs[times.runs.size() / 2];
    }
};

// The same with the writer's threads all on one core: the format's whole work for a picture,
// which the other programs on a shared machine move far less than the wall time.
void RecordingOnOneCore(benchmark::State& state, const char* extension)
{
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);  // the threads the writer starts inherit it
    Recording(state, extension);
    sched_setaffinity(0, sizeof all, &all);
}

}  // namespace

BENCHMARK_CAPTURE(DrawShape, spiral, BuildSpiralShell, 13000)->Name("DrawModel/spiral");
BENCHMARK_CAPTURE(DrawShape, sphere, BuildSphere, 4000)->Name("DrawModel/sphere");
BENCHMARK_CAPTURE(DrawShape, torus, BuildTorus, 11000)->Name("DrawModel/torus");
BENCHMARK_CAPTURE(DrawShape, spool, BuildSpool, 4000)->Name("DrawModel/spool");
BENCHMARK(Reference)->Name("DrawModel/sphere-80-bit-reference");
BENCHMARK(Headless)->Name("Frame/headless");
BENCHMARK_CAPTURE(Recording, gif, ".gif")->Name("Capture/gif")->UseRealTime();
BENCHMARK_CAPTURE(Recording, apng, ".apng")->Name("Capture/apng")->UseRealTime();
BENCHMARK_CAPTURE(Recording, mp4, ".mp4")->Name("Capture/mp4")->UseRealTime();
BENCHMARK_CAPTURE(RecordingOnOneCore, gif, ".gif")->Name("Capture/gif/one-core")->UseRealTime();
BENCHMARK_CAPTURE(RecordingOnOneCore, apng, ".apng")->Name("Capture/apng/one-core")->UseRealTime();
BENCHMARK(Braille)->Name("Terminal/braille");
BENCHMARK_CAPTURE(PixelEncoder, kitty_shared, &KittyEncoder, true, ScalingMode::Sharp)
    ->Name("Terminal/kitty-shared-memory");
BENCHMARK_CAPTURE(PixelEncoder, kitty_direct, &KittyEncoder, false, ScalingMode::Sharp)->Name("Terminal/kitty-zlib");
BENCHMARK_CAPTURE(PixelEncoder, sixel, &SixelEncoder, false, ScalingMode::Sharp)->Name("Terminal/sixel");
BENCHMARK_CAPTURE(PixelEncoder, sixel_nearest, &SixelEncoder, false, ScalingMode::Nearest)
    ->Name("Terminal/sixel-nearest");
BENCHMARK_CAPTURE(ChangedPixels, sharp, true)->Name("Window/sharp-changed-pixels");
BENCHMARK_CAPTURE(ChangedPixels, nearest, false)->Name("Window/nearest-changed-pixels");
BENCHMARK_CAPTURE(ChangedPicture, sharp_1080, false, 1440, 1080)->Name("Window/sharp-changes/1440x1080");
BENCHMARK_CAPTURE(ChangedPicture, crt_1080, true, 1440, 1080)->Name("Window/crt-changes/1440x1080");
BENCHMARK_CAPTURE(ChangedPicture, sharp_1440, false, 1920, 1440)->Name("Window/sharp-changes/1920x1440");
BENCHMARK_CAPTURE(ChangedPicture, crt_1440, true, 1920, 1440)->Name("Window/crt-changes/1920x1440");

// True unless another format than the console's is asked for (--benchmark_format=json or csv):
// that report is the library's own, without the ratio.
bool ConsoleFormat(int argc, char** argv)
{
    const std::string_view flag = "--benchmark_format=";
    bool console = true;
    for (int i = 1; i < argc; ++i)
        if (const std::string_view argument = argv[i]; argument.substr(0, flag.size()) == flag)
            console = argument.substr(flag.size()) == "console";  // the last one given counts
    return console;
}

int main(int argc, char** argv)
{
    StartRuntime();
    const bool console = ConsoleFormat(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (console) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
