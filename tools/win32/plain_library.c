/* Stand-in for a library the CD carries but the installer only copies: a valid 32-bit DLL
 * that loads and unloads and does nothing else.  It names itself, so copies made under a
 * second name can still be told apart from one another. */
#include <windows.h>

#ifndef LIBRARY_FILE_NAME
#error "LIBRARY_FILE_NAME must name the library file, e.g. \"SP2IMA32.DLL\""
#endif

__declspec(dllexport) const char zeq_sample_library[] = LIBRARY_FILE_NAME;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
