// The screensaver's settings dialog: the dialog of the resources (resources.rc.in) filled from the
// driver file the screensaver would read, and saved into the user's own. What else that file
// held (its comments, the other keys) is kept: the saved file starts from it.
#include "platform/win32/settings_dialog.h"

#include "platform/host/host.h"
#include "platform/recording/output_file.h"
#include "platform/win32/resource_ids.h"

#include <windows.h>

#include <iterator>
#include <string>

namespace {

// Runs a modal dialog that edits three keys of a driver file: scaling, aspect and stats.
// RunScreensaverSettings first has ReadSettings fill the one shared Dialog state, then opens the
// dialog, whose procedure reads that state to fill the controls and calls Save on OK. Save takes
// the new values straight from the controls, so Dialog.settings keeps what was read. The file read
// and the file written may differ, as saving goes to the user's folder wherever the settings came
// from.
struct Choice {
    const wchar_t* label;
    const char* value;
};

// The first entry is also what Chosen falls back to. Each value must match a name ScalingName
// returns, or Fill selects nothing.
const Choice ScalingChoices[] = {
    {L"Sharp: every point the same size", "sharp"},
    {L"Nearest: each pixel the nearest point", "nearest"},
    {L"Integer: nearest, whole rows", "integer"},
};

const Choice AspectChoices[] = {
    {L"CRT: the 4:3 picture of the monitor", "crt"},
    {L"Square pixels: 640x350", "square"},
};

struct DialogState {
    DriverSettings settings;
    std::string read_from;  // the file the settings came from; empty: none
    std::string base_text;  // what the saved file starts from
    std::string save_to;    // the user's file
    std::string problem;    // what was wrong with the file read, if anything
};

DialogState Dialog;

// The length -1 makes Windows count the closing zero too: "off" gives 4, and the last resize cuts
// it to 3. A failed conversion gives 0, which leaves one character to cut and so an empty string.
std::wstring Wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// An entry's position in the box is its index in `choices`, which Chosen relies on to get back to
// the value; a box that sorted its entries would break this.
void Fill(HWND dialog, int control, const Choice* choices, size_t count, const char* current)
{
    for (size_t i = 0; i < count; ++i) {
        SendDlgItemMessageW(dialog, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[i].label));
        if (std::string(choices[i].value) == current)
            SendDlgItemMessageW(dialog, control, CB_SETCURSEL, i, 0);
    }
}

const char* Chosen(HWND dialog, int control, const Choice* choices, size_t count)
{
    const LRESULT at = SendDlgItemMessageW(dialog, control, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; the first choice then stands in.
    return at >= 0 && static_cast<size_t>(at) < count ? choices[at].value : choices[0].value;
}

// Reads what the screensaver would read: the settings, and the text the saved file starts from.
void ReadSettings()
{
    Dialog = {};
    const DriverFileFolders folders = ScreensaverDriverFileFolders();
    // save_to stays empty on this path, which is what later disables OK.
    if (folders.user.empty()) {
        Dialog.problem = "APPDATA is not set: there is no folder of your own to save the settings in.";
        return;
    }
    Dialog.save_to = folders.user + "\\" + DriverFileName;
    std::string file, error;
    if (!LoadDriverFile("bgi", folders, Dialog.settings, file, error)) {
        // None yet, or one the screensaver cannot read either: OK writes a new one.
        Dialog.settings = DriverSettings{};
        // rfind from position 0 tests only the start of the text. Having no file yet is the
        // ordinary first run, so it isn't shown as a problem.
        if (error.rfind("no driver file", 0) != 0)
            Dialog.problem = error + ". OK saves a new file in " + Dialog.save_to + ".";
        return;
    }
    Dialog.read_from = file;
    long long size = 0;
    std::string why;
    // A file that cannot be read whole as a regular file leaves no base text, so the saved file
    // starts from nothing.
    if (HostReadSmallFile(file, static_cast<size_t>(MaxDriverFileSize), Dialog.base_text, size, why) !=
        HostFileKind::Regular)
        Dialog.base_text.clear();
}

std::string Where()
{
    // A problem replaces the usual line, so an empty save_to never ends up in that sentence.
    if (!Dialog.problem.empty())
        return Dialog.problem;
    std::string where = "Saved for you in " + Dialog.save_to + ".";
    if (!Dialog.read_from.empty() && Dialog.read_from != Dialog.save_to)
        where += " Read now from " + Dialog.read_from + ".";
    return where;
}

bool Save(HWND dialog, std::string& error)
{
    const std::string folder = Dialog.save_to.substr(0, Dialog.save_to.rfind('\\'));
    // This makes only the last folder of the path, so its parent must exist. A folder left by an
    // earlier save is no error.
    if (!CreateDirectoryW(Wide(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = folder + ": cannot be made (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    const std::string text = DriverFileWithKeys(
        Dialog.base_text,
        {{"scaling", Chosen(dialog, SPINCLOUD_SETTINGS_SCALING, ScalingChoices, std::size(ScalingChoices))},
         {"aspect", Chosen(dialog, SPINCLOUD_SETTINGS_ASPECT, AspectChoices, std::size(AspectChoices))},
         {"stats", IsDlgButtonChecked(dialog, SPINCLOUD_SETTINGS_STATS) == BST_CHECKED ? "on" : "off"}});
    OutputFile file;
    // The chain stops at the first step that fails, so Commit is reached only once the whole text
    // is written.
    return file.Open(Dialog.save_to, error) && file.Write(text.data(), text.size(), error) && file.Commit(error);
}

const char* ScalingName(ScalingMode mode)
{
    // Any mode other than Nearest and Integer counts as sharp.
    return mode == ScalingMode::Nearest ? "nearest" : mode == ScalingMode::Integer ? "integer" : "sharp";
}

INT_PTR CALLBACK OnDialogMessage(HWND dialog, UINT message, WPARAM w, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        Fill(dialog, SPINCLOUD_SETTINGS_SCALING, ScalingChoices, std::size(ScalingChoices),
             ScalingName(Dialog.settings.scaling));
        Fill(dialog, SPINCLOUD_SETTINGS_ASPECT, AspectChoices, std::size(AspectChoices),
             Dialog.settings.aspect == AspectMode::Square ? "square" : "crt");
        CheckDlgButton(dialog, SPINCLOUD_SETTINGS_STATS, Dialog.settings.stats ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextW(dialog, SPINCLOUD_SETTINGS_FILE, Wide(Where()).c_str());
        if (Dialog.save_to.empty())
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(w) == IDOK) {
            std::string error;
            // After a failed save the dialog stays open, so the choices aren't lost and the user
            // can try again or cancel.
            if (!Save(dialog, error)) {
                MessageBoxW(dialog, Wide("spincloud: " + error).c_str(), L"spincloud", MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(w) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

DriverFileFolders ScreensaverDriverFileFolders()
{
    DriverFileFolders folders = ThisProgramsDriverFileFolders();
    // StartAsScreensaver loads its settings through this same function, so the dialog and the
    // running screensaver search in the same order.
    folders.user_first = true;
    return folders;
}

int RunScreensaverSettings()
{
    // This must come before the dialog opens, as WM_INITDIALOG fills the controls from Dialog.
    ReadSettings();
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(SPINCLOUD_SETTINGS_DIALOG),
                                           nullptr, OnDialogMessage, 0);
    // -1 means the dialog could not be made; OK and Cancel both lead to exit code 0.
    if (result == -1) {
        MessageBoxW(nullptr, L"spincloud: this program has no settings dialog among its resources.", L"spincloud",
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    return 0;
}
