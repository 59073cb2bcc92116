/*
 * Runs a program with a new pseudo-terminal as its input and output and a pipe as its standard
 * error. EndsWithin records that the program has ended, and Errors returns nothing until it has.
 */
#include "support/pty_child.h"

#include <chrono>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

PtyChild::PtyChild(const std::string& program, const std::string& directory, int columns, int rows)
{
    int errors[2];
    if (pipe(errors) != 0)
        return;
    winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    pid_ = forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        // forkpty has already put the terminal on all three standard streams; this moves only
        // standard error to the pipe.
        dup2(errors[1], STDERR_FILENO);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    errors_ = errors[0];
}

// A program that EndsWithin has not seen end is killed and reaped here.
PtyChild::~PtyChild()
{
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseTerminal();
    if (errors_ >= 0)
        close(errors_);
}

void PtyChild::CloseTerminal()
{
    if (terminal_ >= 0)
        close(terminal_);
    terminal_ = -1;
}

bool PtyChild::EndsWithin(double seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsed = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Checks before it looks at the clock, so even a limit of 0 seconds makes one check.
    while (!(ended_ = waitpid(pid_, &status_, WNOHANG) == pid_) && elapsed() < seconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seconds_to_end_ = elapsed();
    return ended_;
}

std::string PtyChild::Errors()
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while (ended_ && (got = read(errors_, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}
