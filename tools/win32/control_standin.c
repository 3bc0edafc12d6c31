/* Stand-in for one of the two shared controls of the sample CD.
 *
 * It holds no control at all: registering it leaves a mark in the registry, so a test can see
 * that the installer copied it and had it registered, and from which folder.  Under
 * HKEY_LOCAL_MACHINE\Software\ZeqSample\Controls\<CONTROL_FILE_NAME> every registration sets
 * "Path" to the module's own full path, counts itself in the DWORD "Count", and counts the
 * registrations of that path in a DWORD value named by the path.  A 32-bit module on 64-bit
 * Windows writes to the 32-bit view of the registry, as every 32-bit control does. */
#include <windows.h>

#ifndef CONTROL_FILE_NAME
#error "CONTROL_FILE_NAME must name the control file, e.g. L\"comdlg32.ocx\""
#endif

#define CONTROLS_KEY L"Software\\ZeqSample\\Controls\\" CONTROL_FILE_NAME

/* Long enough for any path the loader accepts. */
#define PATH_CAPACITY 32768

static HINSTANCE own_module;
static WCHAR own_path[PATH_CAPACITY];

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        own_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

static HRESULT from_status(LONG status)
{
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32((DWORD)status);
}

/* The module's full path; fails rather than record a cut path. */
static HRESULT read_own_path(void)
{
    DWORD length = GetModuleFileNameW(own_module, own_path, PATH_CAPACITY);
    if (length == 0)
        return HRESULT_FROM_WIN32(GetLastError());
    if (length >= PATH_CAPACITY)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    return S_OK;
}

/* Adds one to a DWORD value; a missing or malformed value counts as zero. */
static LONG increment_count(HKEY key, const WCHAR *name)
{
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof count;
    LONG status = RegQueryValueExW(key, name, NULL, &type, (BYTE *)&count, &size);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof count)
        count = 0;
    count += 1;
    return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&count, sizeof count);
}

STDAPI DllRegisterServer(void)
{
    HRESULT result = read_own_path();
    if (FAILED(result))
        return result;

    HKEY key;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, CONTROLS_KEY, 0, NULL, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &key, NULL);
    if (status != ERROR_SUCCESS)
        return from_status(status);

    DWORD path_bytes = (DWORD)((lstrlenW(own_path) + 1) * sizeof(WCHAR));
    status = RegSetValueExW(key, L"Path", 0, REG_SZ, (const BYTE *)own_path, path_bytes);
    if (status == ERROR_SUCCESS)
        status = increment_count(key, L"Count");
    if (status == ERROR_SUCCESS)
        status = increment_count(key, own_path);
    RegCloseKey(key);
    return from_status(status);
}

/* Forgets this copy's path; "Count" keeps the number of registrations ever made. */
STDAPI DllUnregisterServer(void)
{
    HRESULT result = read_own_path();
    if (FAILED(result))
        return result;

    HKEY key;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CONTROLS_KEY, 0, KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (status != ERROR_SUCCESS)
        return from_status(status);
    status = RegDeleteValueW(key, own_path);
    RegCloseKey(key);
    return status == ERROR_FILE_NOT_FOUND ? S_OK : from_status(status);
}

/* The stand-in serves no objects. */
STDAPI DllGetClassObject(REFCLSID class_id, REFIID interface_id, LPVOID *object)
{
    (void)class_id;
    (void)interface_id;
    if (object == NULL)
        return E_POINTER;
    *object = NULL;
    return CLASS_E_CLASSNOTAVAILABLE;
}

/* No object is ever handed out, so nothing keeps the module loaded. */
STDAPI DllCanUnloadNow(void)
{
    return S_OK;
}
