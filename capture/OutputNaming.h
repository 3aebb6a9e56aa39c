#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace vistrel::OutputNaming {

// The highest number " [n]" that the naming tries before it gives up.
inline constexpr int kMaxNumber = 9999;

// The output folder without white space on either side and without trailing "/" (blanks
// between trailing slashes go too); a folder of slashes alone is "/". Idempotent.
std::string normaliseFolder(const std::string& folder);

// Normalises the output folder in place, so that the form used is what is saved later, and
// returns the folder to put in front of a file name: empty (the current folder) or the
// stored folder ending in exactly one "/".
std::string prepareFolder(std::string& outputFolder);

// Asked before each numbered try: true gives the numbering up (a stop of the recording).
using NamingStop = std::function<bool()>;

// Full path of a new recording: folder + the template expanded with the current UTC time,
// numbered with " [n]" when that name is taken; empty when no free name was found.
std::string makeOutputPath(const std::string& folder, const std::string& nameTemplate, const NamingStop& stop = {});

// The template expanded with the current UTC time.
std::string expandTemplateNow(const std::string& nameTemplate, const char* extension = ".avi");

// The template with its date and time tokens replaced, plus the file type's extension; an
// empty template gives the fourteen digits of the date and time.
std::string expandTemplate(const std::string& nameTemplate, const std::tm& utc, const char* extension = ".avi");

// A name, relative to the folder, under which no file exists yet; empty when none of the
// numbers up to kMaxNumber is free or `stop` said so.
std::string uniqueFileName(const std::string& folder, const std::string& name, const NamingStop& stop = {});

// True when anything exists under the path, or the path cannot name a file (a NUL inside).
bool fileExists(const std::string& path);

// Why a new file cannot be made at `path`, as the system says it: "PATH: REASON" when its
// folder is missing, is no folder or may not be written, or the name is too long; "" when
// nothing of that is wrong (the failure lies elsewhere, such as in an encoder's options).
std::string creationProblem(const std::string& path);

}  // namespace vistrel::OutputNaming
