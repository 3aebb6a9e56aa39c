#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace vistrel::fuzz {

// One private file in a private folder per fuzzing process, rewritten with each input: the parsers under test read
// files by name.
class FuzzFile {
public:
    explicit FuzzFile(const char* name) : name_(name), path_(folder_.file(name)) {
        if (folder_.path().empty()) std::abort();
    }

    const std::string& write(const uint8_t* data, size_t size) {
        FILE* file = std::fopen(path_.c_str(), "wb");
        if (!file) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        std::fclose(file);
        return path_;
    }
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_.path(); }
    const std::string& name() const { return name_; }

private:
    TempFolder folder_;  // removed with whatever the parser left in it
    std::string name_, path_;
};

// The whole content of a file ("" when it cannot be read).
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Stops the run with a message when a parser breaks its contract.
inline void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

}  // namespace vistrel::fuzz
