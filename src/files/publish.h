// Putting a finished file in place under its final name, so that a name that
// exists is never replaced unless the caller says so, also when another
// process writes the same name meanwhile.
#ifndef QUARNELO_FILES_PUBLISH_H
#define QUARNELO_FILES_PUBLISH_H

namespace quarnelo {

enum class PublishResult {
  published,
  exists,   // the target exists and replace was false: nothing changed
  failed,   // see the errno returned through `error`
};

// Moves the file `from` to the name `to` (both native paths on one volume).
// Without `replace`, a hard link is made under the new name, which fails
// when the name exists, and the old name then removed; where the volume
// takes no hard links, an exclusive rename (renameat2 with RENAME_NOREPLACE,
// MoveFileEx without replacing) or, lacking that, a rename after a check for
// the name. With `replace`, a rename that replaces the target at once; the
// replaced file's permission bits are given to the new one first, so that a
// read-only or private output stays so.
PublishResult publish_file(const char* from, const char* to, bool replace, int* error);

}  // namespace quarnelo

#endif
