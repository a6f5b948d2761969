// The program's windows and its event loop, shared by the program and the demo.
#pragma once

// Creates the main window (drive discovery runs inside its creation), then
// the update-interval dialog, shows the main window and runs the event loop
// until it is closed. Returns the loop's exit code.
int RunMainWindow();
