// The named mutex of a folder's rewrites on Windows.
#ifdef _WIN32

#include "mutex_windows.h"

#include <windows.h>

#include <cstdint>

namespace inst::win {

std::wstring FolderMutex::name_for(const std::wstring& folder) {
    std::wstring folded = folder;
    while (folded.size() > 3 && (folded.back() == L'\\' || folded.back() == L'/')) {
        folded.pop_back();
    }
    for (wchar_t& c : folded) {
        if (c == L'/') c = L'\\';
    }
    if (!folded.empty()) {
        // The invariant upper case, as NTFS compares names.
        std::wstring upper(folded.size(), L'\0');
        int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, folded.data(),
                              static_cast<int>(folded.size()), upper.data(),
                              static_cast<int>(upper.size()), nullptr, nullptr, 0);
        if (n == static_cast<int>(upper.size())) folded = upper;
    }
    // FNV-1a over the UTF-16 units: a name of fixed length without the
    // backslashes that a mutex name may not hold. Two folders that collide
    // only take turns needlessly.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (wchar_t c : folded) {
        h = (h ^ static_cast<std::uint16_t>(c)) * 0x100000001b3ULL;
    }
    wchar_t digits[17];
    for (int i = 15; i >= 0; --i, h >>= 4) digits[i] = L"0123456789abcdef"[h & 0xf];
    digits[16] = L'\0';
    return std::wstring(L"Local\\Quadrill.rewrite.") + digits;
}

int FolderMutex::open(const std::string& folder, Failure& f) {
    close();
    std::wstring w;
    if (wide(folder, w, f) < 0) return -1;
    handle_ = CreateMutexW(nullptr, FALSE, name_for(w).c_str());
    if (!handle_) return system_failure(f, GetLastError());
    folder_ = folder;
    return 0;
}

int FolderMutex::wait(unsigned long milliseconds, Failure& f) {
    switch (WaitForSingleObject(handle_, milliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended mid-rewrite: the page is whole
        held_ = true;
        return 1;
    case WAIT_TIMEOUT:
        return 0;
    default:
        return system_failure(f, GetLastError());
    }
}

void FolderMutex::release() {
    if (held_) ReleaseMutex(handle_);
    held_ = false;
}

void FolderMutex::close() {
    release();
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace inst::win

#endif  // _WIN32
