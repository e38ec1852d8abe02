/*
 * Packs a folder into one package file, lists a package's entries or unpacks them again. runTpk
 * parses the arguments into sOptions, turns away unknown commands, resolves the 32-bit key and
 * only then hands both to the chosen command. Packing gathers the whole package in memory and
 * writes it once at the end; listing and extracting share one routine that opens the package and
 * checks it before its entries are used. Problems come back as a message string or through fail,
 * whose result ends up as the exit code.
 */
#include "tools/tpk/TpkCommands.h"

#include "engine/core/cPackage.h"
#include "engine/core/cPackageWriter.h"
#include "engine/core/cSettings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

const char* kUsage = "usage: tpk pack OUT.tpk DIR [--version 0|1] [--key HEX] [--settings FILE] [--skip NAME]...\n"
                     "       tpk list FILE.tpk [--key HEX] [--settings FILE]\n"
                     "       tpk extract FILE.tpk DIR [--key HEX] [--settings FILE]\n";

struct sOptions
{
    std::string command;
    std::vector<std::string> operands;
    int version = 1;
    std::string key;
    std::string settings = PEXARO_DEFAULT_SETTINGS;
    // Files and folders of these names, at any depth, stay out of a package.
    std::vector<std::string> skip;
};

// Returns 1 so that a command can report and leave in one statement; extract stores the result
// instead and carries on.
int fail(const std::string& message)
{
    std::fprintf(stderr, "tpk: %s\n", message.c_str());
    return 1;
}

// Options may stand before, between or after the operands. An unknown word is no error here, even
// when it starts with dashes: it becomes the command or an operand, which is how --help reaches
// runTpk.
bool parseArgs(const std::vector<std::string>& args, sOptions& o, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "--version" || a == "--key" || a == "--settings" || a == "--skip")
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return false;
            }
            // The increment consumes the value, so it is not read again as an operand, and a value
            // that looks like an option is still taken as a value. A repeated option keeps its
            // last value, except --skip, which collects them.
            const std::string& v = args[++i];
            if (a == "--version")
            {
                if (v != "0" && v != "1")
                {
                    error = "--version must be 0 or 1";
                    return false;
                }
                o.version = v[0] - '0';
            }
            else if (a == "--key")
                o.key = v;
            else if (a == "--skip")
                o.skip.push_back(v);
            else
                o.settings = v;
        }
        else if (o.command.empty())
            o.command = a;
        else
            o.operands.push_back(a);
    }
    return true;
}

// A key given on the command line wins, and the settings file is then not opened at all. An empty
// --key counts as not given.
bool resolveKey(const sOptions& o, uint32_t& key, std::string& error)
{
    if (!o.key.empty())
    {
        // The prefix is added when it is missing, so c0ffee and 0xc0ffee give the same key.
        std::string hex = o.key.compare(0, 2, "0x") == 0 || o.key.compare(0, 2, "0X") == 0 ? o.key : "0x" + o.key;
        if (!Tesk::parseU32(hex, key))
        {
            error = "--key must be a 32-bit hexadecimal number";
            return false;
        }
        return true;
    }
    Tesk::cSettings settings;
    if (!settings.load(o.settings) || !settings.getU32("package_key", key))
    {
        error = "no package key: give --key HEX or a settings file with package_key";
        return false;
    }
    return true;
}

// An empty file gives an empty vector and still counts as read, so empty files can be packed.
bool readWholeFile(const fs::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes beside the target and renames, so a failed run never leaves half a package.
bool writeWholeFile(const fs::path& path, const uint8_t* bytes, size_t size)
{
    fs::path temp = path;
    temp += ".tmp";
    {
        // The inner scope closes the stream before the rename, which some systems refuse for an
        // open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
}

int pack(const sOptions& o, uint32_t key)
{
    if (o.operands.size() != 2)
        return fail(std::string("pack needs OUT.tpk and DIR\n") + kUsage);
    fs::path out = o.operands[0], dir = o.operands[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail("not a folder: " + dir.string());
    // weakly_canonical also accepts a path that does not exist yet, as is the case when the
    // package is built for the first time.
    fs::path outAbsolute = fs::weakly_canonical(out, ec);
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
    {
        if (std::find(o.skip.begin(), o.skip.end(), it->path().filename().string()) != o.skip.end())
        {
            // Passing over the folder's own entry would still visit its contents, so the descent
            // is called off as well.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        // The package may be written into the folder being packed, and a copy left by an earlier
        // run must not end up inside the new one.
        if (it->is_regular_file() && fs::weakly_canonical(it->path(), ec) != outAbsolute)
            files.push_back(it->path());
    }
    if (ec)
        return fail("cannot read " + dir.string() + ": " + ec.message());
    // Directory iteration has no fixed order; sorting adds the files in the same order for the
    // same tree.
    std::sort(files.begin(), files.end());

    Tesk::cPackageWriter writer(key, o.version);
    uint64_t total = 0;
    for (const fs::path& file : files)
    {
        std::vector<uint8_t> bytes;
        if (!readWholeFile(file, bytes))
            return fail("cannot read " + file.string());
        // Names are relative to DIR and use forward slashes on any platform: DIR/sounds/hit0.wav
        // is added as sounds/hit0.wav.
        std::string name = file.lexically_relative(dir).generic_string();
        // Leaving here writes nothing, because the output file is only touched after the loop.
        if (!writer.addFile(name, bytes.data(), bytes.size()))
            return fail("cannot add " + name + " (a name that differs only in case is already packed?)");
        total += bytes.size();
    }
    std::vector<uint8_t> package;
    if (!writer.build(package) || !writeWholeFile(out, package.data(), package.size()))
        return fail("cannot write " + out.string());
    std::fprintf(stderr, "tpk: packed %zu files, %llu bytes into %zu bytes\n", files.size(),
                 static_cast<unsigned long long>(total), package.size());
    return 0;
}

// Opens a package for reading; false when the file is not a readable package.
bool openPackage(const std::string& path, uint32_t key, std::unique_ptr<Tesk::cPackage>& package)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    package = std::make_unique<Tesk::cPackage>(path, Tesk::ePackageMode::FullInMemory, key);
    return package->getVersion() >= 0 && !package->isCorrupt();
}

int list(const sOptions& o, uint32_t key)
{
    if (o.operands.size() != 1)
        return fail(std::string("list needs FILE.tpk\n") + kUsage);
    std::unique_ptr<Tesk::cPackage> package;
    if (!openPackage(o.operands[0], key, package))
        return fail("not a readable package: " + o.operands[0]);
    std::printf("version %d, %zu entries\n", package->getVersion(), package->getEntries().size());
    // The listing goes to standard output, apart from the error messages, so it can be piped.
    for (const Tesk::sPackageEntry& e : package->getEntries())
        std::printf("%10u %s %s\n", e.storedSize, e.compressed ? "lzma" : "    ", e.name.c_str());
    return 0;
}

// A name from a package may be written below the target only when it stays there.
bool isSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    // Iterating a path yields its components, with an empty last one for a trailing slash, so
    // "sounds/" is refused. "a/../b" is refused too, although it would stay inside the target.
    for (const auto& part : fs::path(name))
        if (part == ".." || part == "." || part.empty())
            return false;
    return true;
}

int extract(const sOptions& o, uint32_t key)
{
    if (o.operands.size() != 2)
        return fail(std::string("extract needs FILE.tpk and DIR\n") + kUsage);
    std::unique_ptr<Tesk::cPackage> package;
    if (!openPackage(o.operands[0], key, package))
        return fail("not a readable package: " + o.operands[0]);
    fs::path dir = o.operands[1];
    int status = 0;
    const auto& entries = package->getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const std::string& name = entries[i].name;
        if (!isSafeEntryName(name))
        {
            // One refused or failed entry does not stop the others. No later success resets the
            // status, so the run still ends with 1.
            status = fail("refusing entry name outside the target folder: " + name);
            continue;
        }
        Tesk::cFile file;
        package->readEntry(file, i);
        if (!file.isLoaded())
        {
            status = fail("cannot read entry " + name);
            continue;
        }
        fs::path target = dir / name;
        std::error_code ec;
        // Folders are made only after an entry has loaded, so a package that cannot be opened
        // leaves no target folder behind.
        fs::create_directories(target.parent_path(), ec);
        if (ec || !writeWholeFile(target, file.getData(), size_t(file.getSize())))
            status = fail("cannot write " + target.string());
    }
    return status;
}

} // namespace

int runTpk(const std::vector<std::string>& args)
{
    sOptions o;
    std::string error;
    if (!parseArgs(args, o, error))
        return fail(error + "\n" + kUsage);
    if (o.command != "pack" && o.command != "list" && o.command != "extract")
    {
        std::fputs(kUsage, stderr);
        // Asking for help is a success, an unknown or absent command gives 2, and failures inside
        // a command give 1.
        return o.command == "--help" || o.command == "help" ? 0 : 2;
    }
    uint32_t key = 0;
    // This comes before the operand checks in the commands, so a missing key is reported ahead of
    // a missing operand.
    if (!resolveKey(o, key, error))
        return fail(error);
    if (o.command == "pack")
        return pack(o, key);
    if (o.command == "list")
        return list(o, key);
    return extract(o, key);
}
