// A file-name template and an output folder of any text: the folder's normal form is stable,
// every expansion is one ".avi" name, and looking for a free name under an existing folder ends.
#include "capture/OutputNaming.h"
#include "fuzz/FuzzFile.h"

#include <cstring>

using namespace vistrel;

namespace {

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

void checkFolder(std::string folderText) {
    std::string stored = folderText;
    const std::string used = OutputNaming::prepareFolder(stored);
    std::string storedAgain = stored;
    const std::string usedAgain = OutputNaming::prepareFolder(storedAgain);
    fuzz::require(storedAgain == stored && usedAgain == used, "normalising a folder twice changes it");
    fuzz::require(used.empty() || used.back() == '/', "a folder to use does not end in one slash");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzFile existing("taken.avi");
    if (size < 1) return 0;
    // The first byte splits the rest into the template and the folder text.
    const size_t split = std::min<size_t>(data[0], size - 1);
    const std::string nameTemplate(reinterpret_cast<const char*>(data + 1), split);
    const std::string folderText(reinterpret_cast<const char*>(data + 1 + split), size - 1 - split);

    std::tm utc{};
    utc.tm_year = 126, utc.tm_mon = 11, utc.tm_mday = 13, utc.tm_hour = 19, utc.tm_min = 5, utc.tm_sec = 9;
    const std::string name = OutputNaming::expandTemplate(nameTemplate, utc);
    fuzz::require(endsWith(name, ".avi"), "an expanded name does not end in .avi");
    fuzz::require(name == OutputNaming::expandTemplate(nameTemplate, utc), "two expansions differ");

    checkFolder(folderText);

    // An existing folder holding a file: the search for a free name must end.
    existing.write(nullptr, 0);
    OutputNaming::uniqueFileName(existing.folder() + "/", name);
    OutputNaming::uniqueFileName(existing.folder() + "/", existing.name());
    return 0;
}
