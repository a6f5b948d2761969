// SPDX-License-Identifier: MIT
/* Lists the visible top-level windows of the running processes whose image
 * is named IMAGE (Therminel.exe, say), once they have been there unchanged
 * for half a second, as UTF-8 lines:
 *
 *   title<TAB>client width<TAB>client height<TAB>client left<TAB>client top
 *
 * with the client area's corner in screen coordinates. Exit status 0 when at
 * least one was found within TIMEOUT_MS, 1 when none, 2 on a usage error.
 *
 *   window_probe.exe IMAGE TIMEOUT_MS
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define MAX_WINDOWS 64

struct found {
    HWND hwnd[MAX_WINDOWS];
    int count;
    const wchar_t* image;
};

static int ImageMatches(DWORD pid, const wchar_t* image) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == NULL) return 0;
    wchar_t path[MAX_PATH * 4];
    DWORD size = (DWORD)(sizeof path / sizeof path[0]);
    int match = 0;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        const wchar_t* base = wcsrchr(path, L'\\');
        base = base != NULL ? base + 1 : path;
        match = _wcsicmp(base, image) == 0;
    }
    CloseHandle(process);
    return match;
}

static BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
    struct found* found = (struct found*)param;
    if (!IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER) != NULL) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (ImageMatches(pid, found->image) && found->count < MAX_WINDOWS) found->hwnd[found->count++] = hwnd;
    return TRUE;
}

/* One line per window; returns how many bytes were written to `out`. */
static size_t Describe(const struct found* found, char* out, size_t room) {
    size_t used = 0;
    for (int i = 0; i < found->count; ++i) {
        wchar_t title[512];
        char utf8[2048];
        RECT client;
        POINT corner = {0, 0};
        int length = GetWindowTextW(found->hwnd[i], title, 512);
        title[length] = L'\0';
        WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, (int)sizeof utf8, NULL, NULL);
        GetClientRect(found->hwnd[i], &client);
        ClientToScreen(found->hwnd[i], &corner);
        int n = snprintf(out + used, room - used, "%s\t%ld\t%ld\t%ld\t%ld\n", utf8, client.right - client.left,
                         client.bottom - client.top, corner.x, corner.y);
        if (n < 0 || (size_t)n >= room - used) break;
        used += (size_t)n;
    }
    return used;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        fputs("usage: window_probe.exe IMAGE TIMEOUT_MS\n", stderr);
        return 2;
    }
    struct found found;
    found.image = argv[1];
    const DWORD timeout = (DWORD)wcstoul(argv[2], NULL, 10);
    const DWORD start = GetTickCount();
    static char last[65536];
    static char now[65536];
    size_t lastSize = 0;
    DWORD stableSince = 0;
    for (;;) {
        found.count = 0;
        EnumWindows(Visit, (LPARAM)&found);
        size_t size = Describe(&found, now, sizeof now);
        DWORD tick = GetTickCount();
        if (found.count > 0 && size == lastSize && memcmp(now, last, size) == 0) {
            if (tick - stableSince >= 500) {
                fwrite(now, 1, size, stdout);
                return 0;
            }
        } else {
            memcpy(last, now, size);
            lastSize = size;
            stableSince = tick;
        }
        if (tick - start > timeout) return 1;
        Sleep(100);
    }
}
