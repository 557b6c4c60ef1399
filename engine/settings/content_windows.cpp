// The Windows look at the settings file.
#ifdef _WIN32

#include "content.h"

#include <cstdio>

namespace qd {
namespace live {

Content read_content(const wchar_t* path) {
    Content out;
    std::FILE* f = _wfopen(path, L"rb");
    if (!f) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.bytes.append(buf, n);
    out.readable = !std::ferror(f);
    std::fclose(f);
    return out;
}

}  // namespace live
}  // namespace qd

#endif  // _WIN32
