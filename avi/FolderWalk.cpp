/*
 * Lists a folder recursively and hands its regular files to a callback, silently passing over
 * folders and entries it cannot read.
 */
#include "avi/FolderWalk.h"

#include <dirent.h>
#include <sys/stat.h>

namespace vistrel {

void walkRegularFiles(const std::string& folder, int depth,
                      const std::function<void(const std::string& path, const std::string& name)>& visit) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    // "rec" becomes "rec/", while an empty folder stays empty, so its paths remain relative.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = prefix + name;
        struct stat info;
        // lstat describes a link itself, so links match neither branch and cannot cause loops.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth > 0) walkRegularFiles(path, depth - 1, visit);
        } else if (S_ISREG(info.st_mode)) {
            visit(path, name);
        }
    }
    ::closedir(dir);
}

}  // namespace vistrel
