// spincloud-docs: writes the documents that come from the program's tables (docs.h).
//
//   spincloud-docs driver-file [PATH]          the shipped driver file, to PATH or standard output
//   spincloud-docs man PAGE.in PAGE            a manual page with its generated parts filled
//   spincloud-docs markdown FILE               rewrites FILE's generated parts in place
//   spincloud-docs part NAME                   one part, on standard output
#include "docs/docs.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool Read(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    text = content.str();
    return static_cast<bool>(file);
}

bool Write(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int Fail(const std::string& line)
{
    std::fprintf(stderr, "spincloud-docs: %s\n", line.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    std::string text, out, error;
    if (what == "driver-file" && argc == 2) {
        std::fputs(ShippedDriverFile().c_str(), stdout);
        return 0;
    }
    if (what == "driver-file" && argc == 3)
        return Write(argv[2], ShippedDriverFile()) ? 0 : Fail(std::string("cannot write ") + argv[2]);
    if (what == "part" && argc == 3) {
        if (!GeneratedPart(argv[2], out))
            return Fail(std::string("no part named '") + argv[2] + "'");
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    if (what == "man" && argc == 4) {
        if (!Read(argv[2], text))
            return Fail(std::string("cannot read ") + argv[2]);
        if (!FillManualPage(text, out, error))
            return Fail(std::string(argv[2]) + ": " + error);
        return Write(argv[3], out) ? 0 : Fail(std::string("cannot write ") + argv[3]);
    }
    if (what == "markdown" && argc == 3) {
        if (!Read(argv[2], text))
            return Fail(std::string("cannot read ") + argv[2]);
        if (!UpdateMarkdown(text, out, error))
            return Fail(std::string(argv[2]) + ": " + error);
        return out == text || Write(argv[2], out) ? 0 : Fail(std::string("cannot write ") + argv[2]);
    }
    std::fputs("usage: spincloud-docs driver-file [PATH] | part NAME | man PAGE.in PAGE | markdown FILE\n", stderr);
    return 2;
}
