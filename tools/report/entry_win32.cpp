// SPDX-License-Identifier: MIT
// therminel-report's entry on Windows: the arguments as UTF-16 (wmain), so
// that a path comes through whatever the console's code page, handed on as
// UTF-8; stdout and stderr in binary mode, so that "\n" stays "\n".
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "device/path_text.h"

int RunReportTool(int argc, char** argv);

int wmain(int argc, wchar_t** wargv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        try {
            args.push_back(device::PathText(std::filesystem::path(std::wstring(wargv[i]))));
        } catch (const std::exception&) {
            std::fputs("therminel-report: an argument is not valid UTF-16\n", stderr);
            return 2;
        }
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return RunReportTool(argc, argv.data());
}
