// Loads each shipped .pyd the way the interpreter does (LoadLibraryExW, then
// its PyInit_ function), against a stand-in python312.dll in the folder
// named first: every import must resolve, the module's start (the C
// runtime's, static constructors) must run, and PyInit_ must hand the
// module's definition, with its name, to PyModuleDef_Init.
//     load_modules.exe STANDIN_FOLDER NAME=FILE.pyd...
#include <Python.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    w.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return w;
}

bool load(HMODULE standin, const std::string& name, const char* file) {
    HMODULE m = LoadLibraryExW(wide(file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m) {
        std::printf("FAIL load %s: error %lu\n", name.c_str(), GetLastError());
        return false;
    }
    using Init = PyObject* (*)();
    auto init = reinterpret_cast<Init>(
        reinterpret_cast<void*>(GetProcAddress(m, ("PyInit_" + name).c_str())));
    if (!init) {
        std::printf("FAIL load %s: no PyInit_%s\n", name.c_str(), name.c_str());
        return false;
    }
    auto* def = reinterpret_cast<PyModuleDef*>(init());
    auto** seen = reinterpret_cast<void**>(
        reinterpret_cast<void*>(GetProcAddress(standin, "quadrill_standin_last_def")));
    bool ok = def && seen && *seen == def && def->m_name && name == def->m_name;
    std::printf("%s load %s\n", ok ? "ok  " : "FAIL", name.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    SetDllDirectoryW(wide(argv[1]).c_str());
    HMODULE standin = LoadLibraryW(L"python312.dll");
    if (!standin) {
        std::printf("FAIL no stand-in python312.dll in %s\n", argv[1]);
        return 1;
    }
    int passed = 0, failed = 0;
    for (int i = 2; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) return 2;
        (load(standin, std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1) ? passed
                                                                                        : failed) +=
            1;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
