// The whole-file rewrite that the insertion and block-removal functions
// share: read the file, let the caller edit its lines, put the new version
// in its place.
#pragma once

#include "textfile.h"

namespace inst {

// What a rewrite does with the lines it read.
class Edit {
public:
    // Fills new_lines from lines: 1 to write them, 0 to leave the file as it
    // is, -1 with an error set. Runs again, on the lines read afresh, when
    // another writer changed the file in the meantime.
    virtual int apply(PyObject* lines, Ref& new_lines) = 0;

    // The text that apply adds to what it read, if any (borrowed): it is
    // refused before anything is written when the file's encoding cannot
    // write it.
    virtual PyObject* added() const { return nullptr; }

protected:
    ~Edit() = default;
};

// Replaces the regular file at file_path (through any symbolic link: the
// link stays) with the lines that edit makes of its content. Returns 1 when
// it wrote, 0 when edit left the file alone, -1 with the error set.
//
// Anything but a regular file is refused before it is opened. Rewrites of
// a file take turns (the folder's lock where the folder can be opened, and
// always the file's own), so two of them never lose each other's changes; a foreign writer that
// changes the file between the read and the replace makes the rewrite read again instead of
// overwriting it. The new version is written, given the original's owner
// and mode and synced before it takes the original's place in one step, and
// the folder is synced after; any failure before that step leaves the
// original byte for byte as it was and no temporary file behind.
int rewrite_file(PyObject* module, PyObject* file_path, Edit& edit);

}  // namespace inst
