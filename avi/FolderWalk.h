#pragma once

#include <functional>
#include <string>

namespace vistrel {

// Calls `visit` with the path and the name of every regular file in `folder` and in its
// subfolders down to `depth` levels. Links are not followed.
void walkRegularFiles(const std::string& folder, int depth,
                      const std::function<void(const std::string& path, const std::string& name)>& visit);

}  // namespace vistrel
