/*
 * Starts programs with fork and exec, and gathers their output, exit status and peak memory. The
 * Child constructor prepares the streams, folder, environment and limits between fork and exec, so
 * they touch only the new process. Wait then drains both pipes until they close or time runs out,
 * and reaps the process; the destructor kills and reaps one that was never waited for. The
 * temporary directory and file helpers supply the folders such runs start in.
 */
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

Child::Child(const ProcessRun& run) : run_(run)
{
    int out_pipe[2], err_pipe[2], unread_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || (run.unread_output && pipe(unread_pipe) != 0))
        std::abort();
    pid_ = fork();
    if (pid_ == 0) {
        const int sink = run.keep_output ? -1 : open("/dev/null", O_WRONLY);
        dup2(run.keep_output ? out_pipe[1] : sink, STDOUT_FILENO);
        // Replaces the standard output set just above. No writer of out_pipe is left after the
        // closes below, so Wait sees its end at once, while the program fills a pipe that is never
        // drained.
        if (run.unread_output) {
            dup2(unread_pipe[1], STDOUT_FILENO);
            close(unread_pipe[0]);
            close(unread_pipe[1]);
        }
        dup2(run.keep_output ? err_pipe[1] : sink, STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, STDIN_FILENO);
        if (!run.directory.empty() && chdir(run.directory.c_str()) != 0)
            _exit(126);
        // Splits at the first equals sign: "A=b=c" sets A to "b=c", "A=" sets it empty, and a bare
        // "A" removes it.
        for (const std::string& variable : run.environment) {
            const size_t equals = variable.find('=');
            if (equals == std::string::npos)
                unsetenv(variable.c_str());
            else
                setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        // An ignored signal stays ignored across exec, whereas a handler would be reset.
        if (run.ignore_sigpipe)
            signal(SIGPIPE, SIG_IGN);
        if (run.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(run.file_size_limit), static_cast<rlim_t>(run.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);  // SIGXFSZ keeps its default: the program must deal with it
        }
        std::vector<char*> argv;
        for (const std::string& arg : run.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec fails; 127 is the shell's code for a command not found. _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent held a writing end, reading would never reach end of file, even after the
    // program had ended.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (run.unread_output) {
        close(unread_pipe[1]);
        unread_ = unread_pipe[0];
    }
    out_ = out_pipe[0];
    err_ = err_pipe[0];
}

Child::~Child()
{
    if (!waited_) {
        kill(pid_, SIGKILL);
        Wait();
    }
}

bool Child::Running()
{
    // WNOWAIT leaves an ended process unreaped, so Wait can still collect its status and memory
    // use. With WNOHANG, si_pid stays 0 while it runs.
    siginfo_t info{};
    return !waited_ && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

ProcessResult Child::Wait()
{
    ProcessResult result;
    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    // Both pipes are watched together: draining one to its end first could leave the program
    // blocked on the other, once full.
    pollfd streams[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0) {
        const long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start).count();
        // Time counts from the call to Wait, not from the start of the process.
        if (run_.signal_after_ms >= 0 && !signalled && elapsed >= run_.signal_after_ms) {
            kill(pid_, run_.signal);
            signalled = true;
        }
        if (elapsed > run_.timeout_ms) {
            result.timed_out = true;
            kill(pid_, SIGKILL);
            break;
        }
        // The 10 ms limit brings a silent program back to the signal and timeout checks above.
        if (poll(streams, 2, 10) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also goes on to read, which returns 0 and closes the stream
            // below.
            if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[65536];
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            }
            // The limit is checked after a whole read, so the result may hold more: with a limit
            // of 10, a first read of 4096 bytes is kept in full. Closing the pipe makes the
            // program's next write fail as a broken pipe.
            if (got <= 0 || (i == 0 && run_.close_output_after >= 0 &&
                             static_cast<long>(result.out.size()) >= run_.close_output_after)) {
                close(streams[i].fd);
                // poll skips negative descriptors, and the cleanup after the loop closes only the
                // others.
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            close(stream.fd);
    int status = 0;
    rusage usage{};
    // wait4 reports the resource use of this one child, where getrusage would combine all those
    // reaped so far.
    wait4(pid_, &status, 0, &usage);
    // Kept open until the process has ended; closed sooner, a write would break instead of
    // blocking.
    if (unread_ >= 0)
        close(unread_);
    result.max_rss_kb = usage.ru_maxrss;
    waited_ = true;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.killed_by = WTERMSIG(status);
    return result;
}

ProcessResult RunProcess(const ProcessRun& run) { return Child(run).Wait(); }

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "spincloud-test-XXXXXX").string();
    // mkdtemp puts the name it chose into pattern, replacing the X's.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::Write(const std::string& name, const std::string& contents) const
{
    const std::filesystem::path path = std::filesystem::path(path_) / name;
    // The name may contain folders, as "bgi/EGAVGA.BGI" does.
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the contents are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

std::vector<std::string> TemporaryDirectory::Files() const
{
    std::vector<std::string> names;
    // Lexically: a program may rename a file of its own (a temporary) while the folder is read.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
        names.push_back(entry.path().lexically_relative(path_).string());
    return names;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

ProcessRun DemoRun(const std::string& program, const TemporaryDirectory& directory, const std::string& settings)
{
    directory.Write("bgi/EGAVGA.BGI", "spincloud-driver 1\n" + settings);
    ProcessRun run;
    run.args = {program};
    run.directory = directory.Path();
    return run;
}
