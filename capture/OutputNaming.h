#pragma once

#include <ctime>
#include <string>

namespace vistrel::OutputNaming {

// Trims the output folder in place (white space on both sides, then every trailing "/"),
// so that the trimmed form is what is saved later, and returns the folder to put in front
// of a file name: empty (the current folder) or ending in exactly one "/".
std::string prepareFolder(std::string& outputFolder);

// Full path of a new recording: folder + the template expanded with the current UTC time,
// numbered with " [n]" when that name is taken.
std::string makeOutputPath(const std::string& folder, const std::string& nameTemplate);

// The template expanded with the current UTC time.
std::string expandTemplateNow(const std::string& nameTemplate);

// The template with its date and time tokens replaced, plus ".avi"; an empty template
// gives the fourteen digits of the date and time.
std::string expandTemplate(const std::string& nameTemplate, const std::tm& utc);

// A name, relative to the folder, under which no file exists yet.
std::string uniqueFileName(const std::string& folder, const std::string& name);

// True when anything exists under the path.
bool fileExists(const std::string& path);

}  // namespace vistrel::OutputNaming
