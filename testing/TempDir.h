/*
 * Gives a test its own scratch directory: the constructor has mkdtemp create it, the read and
 * write helpers take names relative to it, and the destructor deletes the tree.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support
{

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pexaro-test-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs the string's own buffer; on failure it
        // gives null and mPath stays empty, which the destructor checks.
        if (char* made = ::mkdtemp(pattern.data()))
            mPath = made;
    }
    ~TempDir()
    {
        // With an error_code, remove_all reports a failed deletion there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

    // Writes a file below the folder, creating its parent folders.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::path full = std::filesystem::path(mPath) / name;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) const
    {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> read(const std::string& name) const
    {
        // A file that cannot be opened reads as an empty vector, just like an empty file.
        std::ifstream in(mPath + "/" + name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string mPath;
};

} // namespace testing_support
