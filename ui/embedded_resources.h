// SPDX-License-Identifier: MIT
// The window's embedded pictures (icons), linked in from a static library.
#pragma once

// Registers them once; safe to call again.
void InitUiResources();
