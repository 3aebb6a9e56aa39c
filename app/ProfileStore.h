#pragma once

#include <memory>
#include <string>

class QSettings;

namespace vistrel {

// The per-user profile: one INI file named after the executable, every value at top level
// under its own name. Integers and texts only; a malformed value reads as missing.
class ProfileStore {
public:
    ProfileStore();  // the default file (defaultPath())
    explicit ProfileStore(const std::string& filePath);
    ~ProfileStore();

    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // The value of `key` when its text is a 32-bit decimal integer, else `defaultValue`.
    int32_t getInt(const std::string& key, int32_t defaultValue) const;
    std::string getString(const std::string& key, const std::string& defaultValue) const;
    bool contains(const std::string& key) const;
    void setInt(const std::string& key, int32_t value);
    void setString(const std::string& key, const std::string& value);
    // Writes pending changes to the file. Failures are ignored, as the program has no use for them.
    void sync();

    const std::string& filePath() const { return path_; }

    // <user config folder>/<executable base name>.ini
    static std::string defaultPath();

private:
    std::string path_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace vistrel
