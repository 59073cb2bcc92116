// A stand-in for a command prompt, built for Windows and run under Wine: a console of its own, the
// program named on its command line started from it, and once the program's window is there
// the Ctrl+C a user types in the console (sent to every process of the console). Ends with the
// program's exit code.
#include <windows.h>

#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    FreeConsole();
    AllocConsole();
    const int length = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    std::wstring program(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, program.data(), length);
    std::wstring command = L"\"" + std::wstring(program.c_str()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
        return 3;
    SetConsoleCtrlHandler(nullptr, TRUE);  // the Ctrl+C is the program's, not this one's
    for (int tries = 0; tries < 600 && FindWindowW(L"spincloud", nullptr) == nullptr; ++tries)
        Sleep(100);  // the demo's window class
    Sleep(500);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0)
        return 4;
    DWORD exit_code = 0;
    GetExitCodeProcess(started.hProcess, &exit_code);
    return static_cast<int>(exit_code);
}
