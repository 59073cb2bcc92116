// Where the driver file is looked for: the current folder first, then the user's configuration
// folder, then the installation's own share/spincloud found from the executable's folder.
#include "platform/settings/driver_file.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// The test runs in a fresh folder, as a user starting the program there.
class InFolder {
public:
    // The old folder is recorded before the body changes it; the initialiser list runs first.
    explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // The current folder belongs to the whole process, so it has to be put back even when an
    // assertion leaves the test early.
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// Two valid files that differ only in their display, so the display loaded tells which file was
// read. In the cases below that find a file, the place expected to win holds Headless and the
// places after it hold Terminal.
const std::string Headless = "spincloud-driver 1\ndisplay = headless\n";
const std::string Terminal = "spincloud-driver 1\ndisplay = terminal\n";

// One arrangement of files and what the search makes of it. An `@` in `read` stands for the case's
// temporary folder, whose path is known only when the test runs.
struct SearchCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // relative to the test's folder; "/" ends a folder
    bool home_only;                                          // XDG_CONFIG_HOME not set, HOME is
    bool found;
    std::string read;  // the file read, or what the error says
    // Compared only when a file is found, so the failing cases leave it out.
    std::string display = "";
};

TEST(DriverFileSearch, TheFirstPlaceThatExistsIsRead)
{
    // cwd/ is where the program starts; the installation's executable is in prefix/bin.
    const std::string all_four = "no driver file: tried bgi/EGAVGA.BGI, EGAVGA.BGI, @/config/spincloud/EGAVGA.BGI and "
                                 "@/prefix/share/spincloud/EGAVGA.BGI";
    // The cases take away the winning place one at a time, so the next in order has to be read.
    // The last two put a good file behind a folder or a faulty file: the search must end there
    // with an error, since going on would hide the user's mistake behind another file's settings.
    const SearchCase cases[] = {
        {"bgi/ first",
         {{"cwd/bgi/EGAVGA.BGI", Headless},
          {"cwd/EGAVGA.BGI", Terminal},
          {"config/spincloud/EGAVGA.BGI", Terminal},
          {"prefix/share/spincloud/EGAVGA.BGI", Terminal}},
         false,
         true,
         "bgi/EGAVGA.BGI",
         "headless"},
        {"then the current folder",
         {{"cwd/EGAVGA.BGI", Headless},
          {"config/spincloud/EGAVGA.BGI", Terminal},
          {"prefix/share/spincloud/EGAVGA.BGI", Terminal}},
         false,
         true,
         "EGAVGA.BGI",
         "headless"},
        {"then XDG_CONFIG_HOME",
         {{"config/spincloud/EGAVGA.BGI", Headless}, {"prefix/share/spincloud/EGAVGA.BGI", Terminal}},
         false,
         true,
         "@/config/spincloud/EGAVGA.BGI",
         "headless"},
        {"~/.config without XDG_CONFIG_HOME",
         {{"home/.config/spincloud/EGAVGA.BGI", Headless}, {"config/spincloud/EGAVGA.BGI", Terminal}},
         true,
         true,
         "@/home/.config/spincloud/EGAVGA.BGI",
         "headless"},
        {"then the installation's",
         {{"prefix/share/spincloud/EGAVGA.BGI", Headless}},
         false,
         true,
         "@/prefix/share/spincloud/EGAVGA.BGI",
         "headless"},
        {"none", {}, false, false, all_four},
        {"none, nor ~/.config",
         {},
         true,
         false,
         "no driver file: tried bgi/EGAVGA.BGI, EGAVGA.BGI, @/home/.config/spincloud/EGAVGA.BGI and "
         "@/prefix/share/spincloud/EGAVGA.BGI"},
        {"a folder named like the file is not looked past",
         {{"cwd/bgi/EGAVGA.BGI/", ""}, {"prefix/share/spincloud/EGAVGA.BGI", Headless}},
         false,
         false,
         "bgi/EGAVGA.BGI: is a directory"},
        {"a bad file is not looked past",
         {{"config/spincloud/EGAVGA.BGI", "spincloud-driver 1\nspeed = 9\n"},
          {"prefix/share/spincloud/EGAVGA.BGI", Headless}},
         false,
         false,
         "@/config/spincloud/EGAVGA.BGI:2: unknown key 'speed'"},
    };
    for (const SearchCase& c : cases) {
        // A new folder for each case, so no file of an earlier case can be found.
        TemporaryDirectory directory;
        const std::string root = directory.Path();
        // Made even when a case has no files: the test moves into cwd, and prefix/bin is given as
        // the executable's folder.
        std::filesystem::create_directories(root + "/cwd");
        std::filesystem::create_directories(root + "/prefix/bin");
        for (const auto& [name, contents] : c.files) {
            // The slash is the only sign of a folder; its contents are ignored.
            if (name.back() == '/')
                std::filesystem::create_directories(root + "/" + name);
            else
                directory.Write(name, contents);
        }
        const auto with_root = [&root](std::string text) {
            // The search goes on after the inserted path, so an `@` within the path itself is not
            // replaced in turn, which would never end.
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size()))
                text.replace(at, 1, root);
            return text;
        };

        const std::string config = root + "/config", home = root + "/home";
        // Null is what getenv gives for a variable that is not set. In the home_only case with
        // files, config/ still holds a Terminal file, which must go unread.
        const DriverFileFolders folders =
            DriverFileFoldersFor(c.home_only ? nullptr : config.c_str(), home.c_str(), root + "/prefix/bin");
        // Declared after `directory` and so destroyed before it: the process has left the folder
        // by the time the temporary directory's destructor runs.
        InFolder in_cwd(root + "/cwd");
        DriverSettings settings;
        std::string file, error;
        EXPECT_EQ(LoadDriverFile("bgi", folders, settings, file, error), c.found) << c.name << ": " << error;
        if (c.found) {
            // The path comes back as it was tried: relative for the first two places, absolute for
            // the others.
            EXPECT_EQ(file, with_root(c.read)) << c.name;
            EXPECT_EQ(settings.display, c.display) << c.name;
        } else {
            // The error must begin with the expected text, but more may follow it.
            EXPECT_EQ(error.find(with_root(c.read)), 0u) << c.name << ": " << error;
        }
    }
}

// The variables are pointers because unset (null) and empty are different inputs. An empty `user`
// or `installed` means that there is no such place.
struct FoldersCase {
    const char* xdg_config_home;
    const char* home;
    std::string executable_folder;
    std::string user, installed;
};

TEST(DriverFileSearch, FoldersFromTheEnvironmentAndTheExecutable)
{
    // An XDG_CONFIG_HOME that is empty or relative counts as unset, and ~/.config is used. The
    // installation's folder replaces the last part of the executable's: /usr/bin gives
    // /usr/share/spincloud, and /a/b/bin/ gives /a/b/share/spincloud, the slash at its end making
    // no difference.
    const FoldersCase cases[] = {
        {"/x/conf", "/home/u", "/usr/bin", "/x/conf/spincloud", "/usr/share/spincloud"},
        {nullptr, "/home/u", "/opt/spin/bin", "/home/u/.config/spincloud", "/opt/spin/share/spincloud"},
        {"", "/home/u", "/usr/local/bin", "/home/u/.config/spincloud", "/usr/local/share/spincloud"},
        {"relative/conf", "/home/u", "/usr/bin", "/home/u/.config/spincloud", "/usr/share/spincloud"},
        {nullptr, nullptr, "", "", ""},
        {nullptr, "", "/a/b/bin/", "", "/a/b/share/spincloud"},
    };
    for (const FoldersCase& c : cases) {
        const DriverFileFolders folders = DriverFileFoldersFor(c.xdg_config_home, c.home, c.executable_folder);
        // A null char pointer must not be streamed, hence the "(unset)".
        EXPECT_EQ(folders.user, c.user) << (c.xdg_config_home ? c.xdg_config_home : "(unset)");
        EXPECT_EQ(folders.installed, c.installed) << c.executable_folder;
        const std::vector<std::string> places = DriverFilePlaces("bgi", folders);
        // The driver folder and the current folder are there in every case, and each folder that
        // is not empty adds one. The first case gives 2 + 1 + 1 = 4, the one with nothing set
        // gives 2, and the last, with only an installation, 3.
        EXPECT_EQ(places.size(), 2 + !c.user.empty() + !c.installed.empty());
    }
}

// The Windows build's places, joined with backslashes: the unpacked zip's folder is the installation.
TEST(DriverFileSearch, WindowsPlacesFromAppDataAndTheExecutable)
{
    const struct {
        const char* appdata;
        std::string executable_folder;
        std::vector<std::string> places;
    } cases[] = {
        {"C:\\Users\\u\\AppData\\Roaming",
         "C:\\Games\\spincloud",
         {"bgi\\EGAVGA.BGI", "EGAVGA.BGI", "C:\\Users\\u\\AppData\\Roaming\\spincloud\\EGAVGA.BGI",
          "C:\\Games\\spincloud\\EGAVGA.BGI"}},
        {"D:\\Roaming\\", "C:\\", {"bgi\\EGAVGA.BGI", "EGAVGA.BGI", "D:\\Roaming\\spincloud\\EGAVGA.BGI", "C:\\EGAVGA.BGI"}},
        {nullptr, "Z:\\tmp\\spin", {"bgi\\EGAVGA.BGI", "EGAVGA.BGI", "Z:\\tmp\\spin\\EGAVGA.BGI"}},
        {"", "Z:\\tmp\\spin", {"bgi\\EGAVGA.BGI", "EGAVGA.BGI", "Z:\\tmp\\spin\\EGAVGA.BGI"}},
        {"C:\\Roaming", "", {"bgi\\EGAVGA.BGI", "EGAVGA.BGI", "C:\\Roaming\\spincloud\\EGAVGA.BGI"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverFilePlaces("bgi", WindowsDriverFileFoldersFor(c.appdata, c.executable_folder)), c.places)
            << (c.appdata ? c.appdata : "(unset)") << " " << c.executable_folder;
    // With neither folder known, the two fixed places remain, and the driver folder's own
    // backslash is not doubled.
    EXPECT_EQ(DriverFilePlaces("C:\\bgi\\", WindowsDriverFileFoldersFor(nullptr, "")),
              (std::vector<std::string>{"C:\\bgi\\EGAVGA.BGI", "EGAVGA.BGI"}));

    // The screensaver's: the user's own file first, over System32's, where its dialog saves it.
    DriverFileFolders screensaver = WindowsDriverFileFoldersFor("C:\\Roaming", "C:\\Games");
    // Only the user's place moves; the other three keep their order behind it.
    screensaver.user_first = true;
    EXPECT_EQ(DriverFilePlaces("bgi", screensaver),
              (std::vector<std::string>{"C:\\Roaming\\spincloud\\EGAVGA.BGI", "bgi\\EGAVGA.BGI", "EGAVGA.BGI",
                                        "C:\\Games\\EGAVGA.BGI"}));
    // Without a user folder the flag changes nothing: no empty place is put at the front.
    screensaver.user.clear();
    EXPECT_EQ(DriverFilePlaces("bgi", screensaver),
              (std::vector<std::string>{"bgi\\EGAVGA.BGI", "EGAVGA.BGI", "C:\\Games\\EGAVGA.BGI"}));
}

}  // namespace
