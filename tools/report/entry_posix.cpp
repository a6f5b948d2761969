// SPDX-License-Identifier: MIT
// therminel-report's entry on POSIX systems: the arguments are UTF-8 already.
int RunReportTool(int argc, char** argv);

int main(int argc, char** argv) { return RunReportTool(argc, argv); }
