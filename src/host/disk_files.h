// Small services over files on disk that the loader and the command line
// share: whether two paths name one file, replacing a file whole, and the
// removal of temporary files that killed processes left behind.
#ifndef KIVRA_HOST_DISK_FILES_H_
#define KIVRA_HOST_DISK_FILES_H_

#include <string>
#include <string_view>

namespace kivra {

// True when `a` and `b` name one file: the same file on disk (hard links and
// symbolic links included) when both exist, else the same absolute path once
// every existing folder on the way is resolved. Empty paths name no file.
bool same_file(std::string_view a, std::string_view b);

// "a folder", "not a regular file" or the system's reason (strerror) why
// `path` cannot be read as a file; empty when it is a regular file.
std::string why_not_a_regular_file(const std::string& path);

// Replaces the file at `path` with `text`: written into a temporary file in
// the same folder, flushed, then renamed over `path` (an existing file keeps
// its permissions; a symbolic link keeps pointing at the file it names). On
// any failure the file at `path` is as it was and `error` says why.
bool replace_file_with_text(const std::string& path, std::string_view text, std::string& error);

// Removes, from the folder of `path`, the temporary files that a process
// writing `path` names "BASE.tmp-PID-..." (BASE the file name of `path`),
// and those an import into the object file "STEM.kvo" names
// "STEM.import-PID-...", when the process PID no longer exists. Files of
// running processes and of this process are left alone.
void remove_stale_temporaries(const std::string& path);

// The name of a fresh temporary file next to `path`: "PATH.tmp-PID-RANDOM".
std::string temporary_name(const std::string& path);

}  // namespace kivra

#endif  // KIVRA_HOST_DISK_FILES_H_
