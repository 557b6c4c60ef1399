#include "rewrite.h"

#include "fs/fs.h"

namespace inst {

namespace {

// Reads of a file that a foreign writer keeps changing before giving up.
constexpr int kReadAttempts = 5;
// Replaces by other rewrites while one waits for the page's lock before
// giving up (each one is another writer's progress).
constexpr int kReopenAttempts = 1000;

// What one attempt at the rewrite did.
enum class Attempt {
    error = -1,  // an exception is set
    left_alone,  // the edit left the file as it was
    written,     // the new version is in the file's place
    changed,     // another writer changed the file after it was read: nothing written
};

// The names of one rewrite.
struct Page {
    Ref shown;          // os.fspath(file_path): what error messages name
    std::string path;   // the same as the system's bytes
    fs::Resolved file;  // the file itself, every link resolved
    Ref target_text;    // its path for os.replace
};

// The new version's lines and the encoding the page was read with.
struct Text {
    Ref lines;
    Ref encoding;
};

Ref decode(const std::string& path) {
    return Ref::steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), path.size()));
}

int name_page(PyObject* file_path, Page& p) {
    p.shown = Ref::steal(PyOS_FSPath(file_path));
    if (!p.shown) return -1;
    PyObject* raw = nullptr;
    if (!PyUnicode_FSConverter(p.shown.get(), &raw)) return -1;
    Ref bytes = Ref::steal(raw);
    p.path.assign(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()));
    return 0;
}

int resolve_page(Page& p) {
    if (fs::resolve(p.path.c_str(), p.shown.get(), p.file) < 0) return -1;
    p.target_text = decode(p.file.target);
    return p.target_text ? 0 : -1;
}

// os.<name>(args...), looked up at the call through the module's os.
template <class... A>
Ref os_call(PyObject* module, const char* name, A... args) {
    Ref os = global(module, "os");
    if (!os) return Ref();
    return call_attr(os.get(), name, args...);
}

// The new version in t: its text, the original's owner, then its mode (after
// the writes and the owner change, since either clears set-id bits), synced.
int write_version(PyObject* module, const Page& p, const fs::Stat& seen, const Text& text,
                  bool unnamed, fs::Temp& t) {
    if (fs::create_temp(p.file.folder, p.file.base, unnamed, t) < 0) return -1;
    if (write_lines(t.fd.get(), text.lines.get(), text.encoding.get()) < 0) return -1;
    if (fs::keep_owner(t.fd.get(), seen) < 0) return -1;
    const int mode = fs::kept_mode(t.fd.get(), seen);
    if (mode < 0) return -1;
    Ref fd = py::from_long(t.fd.get());
    if (!fd) return -1;
#ifdef _WIN32
    std::string name;  // its chmod takes no descriptor
    if (fs::system_name(t.path, name) < 0) return -1;
    Ref file = decode(name);
#else
    Ref file = fd.dup();  // never a name that someone could swap meanwhile
#endif
    if (!file) return -1;
    Ref perm = py::from_long(mode);
    if (!perm) return -1;
    if (!os_call(module, "chmod", file.get(), perm.get())) return -1;
#ifdef _WIN32
    // After chmod, which writes back what it read: the dot-name's hidden too.
    if (fs::keep_attributes(t.path, seen) < 0) return -1;
#endif
    return os_call(module, "fsync", fd.get()) ? 0 : -1;
}

// Puts the new version in the file's place, unless the file is no longer
// the version `seen` that was read (changed, nothing written).
Attempt put_in_place(PyObject* module, const Page& p, const fs::Stat& seen, const Text& text,
                     const fs::FolderLock& lock, const std::string& token) {
    fs::Temp t;
    t.token = token;
    for (bool unnamed : {true, false}) {
        if (write_version(module, p, seen, text, unnamed, t) < 0) return Attempt::error;
        int same = fs::same_version(p.file.target.c_str(), seen);
        if (same <= 0) return same < 0 ? Attempt::error : Attempt::changed;
        fs::Naming named = fs::name_temp(t, p.file.folder, p.file.base);
        if (named == fs::Naming::error) return Attempt::error;
        if (named == fs::Naming::named) break;  // else: write a named one
    }
    t.fd.reset();  // a file still open cannot be renamed everywhere
#ifdef _WIN32
    if (fs::replace_page(t.path, p.file.target, p.target_text.get()) < 0) return Attempt::error;
#else
    Ref tmp = decode(t.path);
    if (!tmp || !os_call(module, "replace", tmp.get(), p.target_text.get())) {
        return Attempt::error;
    }
#endif
    t.path.clear();  // it is the file now
    return fs::sync_folder(lock, p.file.folder) < 0 ? Attempt::error : Attempt::written;
}

// Opens the page and takes its lock (fs::lock_page), opening it again for
// as long as another rewrite replaces it while this one waits.
int open_locked(const Page& p, const fs::FolderLock& lock, fs::Fd& in, fs::Stat& seen) {
    for (int i = 0; i < kReopenAttempts; ++i) {
        if (fs::open_regular(p.file.target.c_str(), p.shown.get(), in, seen) < 0) return -1;
        int locked = fs::lock_page(in, p.file.target.c_str(), p.shown.get(), lock.held, seen);
        if (locked != 0) return locked < 0 ? -1 : 0;
    }
    PyErr_Format(PyExc_OSError,
                 "%R was replaced %d times in a row while this rewrite waited for it; it was "
                 "left as the last writer made it",
                 p.shown.get(), kReopenAttempts);
    return -1;
}

Attempt attempt(PyObject* module, const Page& p, Edit& edit, const fs::FolderLock& lock) {
    fs::Fd in;  // the page's lock while it is open
    fs::Stat seen;
    if (open_locked(p, lock, in, seen) < 0) return Attempt::error;
    // Where the folder cannot be listed, the new version's name is the
    // locked version's, and a killed rewrite's file is known without a
    // listing (fs/fs.h, version_token).
    std::string token;
    if (!lock.held) {
        token = fs::version_token(seen);
        fs::remove_version_temp(p.file.folder, p.file.base, token);
    }
    Text text;
    Ref lines = read_lines(in.get(), text.encoding);
    if (!lines) return Attempt::error;
#ifdef _WIN32
    in.reset();  // a file still open cannot be replaced there
#endif
    int write = edit.apply(lines.get(), text.lines);
    if (write <= 0) return write < 0 ? Attempt::error : Attempt::left_alone;
    // Refused before any file is made: the page stays, nothing is left.
    if (check_writable(edit.added(), text.encoding.get()) < 0) return Attempt::error;
    if (fs::probe_writable(p.file.target.c_str(), p.shown.get()) < 0) return Attempt::error;
    return put_in_place(module, p, seen, text, lock, token);
}

}  // namespace

int rewrite_file(PyObject* module, PyObject* file_path, Edit& edit) {
    Page p;
    if (name_page(file_path, p) < 0) return -1;
    fs::Stat st;
    if (fs::stat_regular(p.path.c_str(), p.shown.get(), st) < 0) return -1;
    if (resolve_page(p) < 0) return -1;
    fs::FolderLock lock;
    if (fs::lock_folder(p.file.folder, p.shown.get(), lock) < 0) return -1;
    fs::remove_stale_temps(lock, p.file.base);
    for (int i = 0; i < kReadAttempts; ++i) {
        switch (attempt(module, p, edit, lock)) {
        case Attempt::error:
            return -1;
        case Attempt::left_alone:
            return 0;
        case Attempt::written:
            return 1;
        case Attempt::changed:
            break;  // read it again
        }
    }
    PyErr_Format(PyExc_OSError,
                 "%R was changed by another writer during each of %d rewrites in a row; it "
                 "was left as that writer made it",
                 p.shown.get(), kReadAttempts);
    return -1;
}

}  // namespace inst
