// Throughput of the stores' readers against reference libraries on the same inputs: JSON parsing
// against RapidJSON (in-situ), MD5 against OpenSSL, and reading every package entry against
// decoding the same LZMA streams with liblzma directly. After the runs the ratios are printed
// (our CPU time / reference CPU time; below 1 means faster). For steadier figures on a busy
// machine: --benchmark_repetitions=7 --benchmark_report_aggregates_only=true.

#include "engine/core/cBytes.h"
#include "engine/core/cJson.h"
#include "engine/core/cLzma.h"
#include "engine/core/cMD5.h"
#include "engine/core/cPackage.h"
#include "engine/core/cPackageWriter.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

// A catalog-like document in strict JSON, so both parsers take it: objects with names, numbers,
// booleans, nested arrays and escaped strings.
const std::string& jsonDocument()
{
    // Built once, on the first call, so both parsers read the same bytes. That call comes before
    // each timing loop, which keeps the building out of the figures.
    static const std::string doc = [] {
        std::string s = "{\"tracks\": [\n";
        for (int i = 0; i < 2000; ++i)
        {
            s += "  {\"id\": " + std::to_string(i) + ", \"name\": \"Track \\\"" + std::to_string(i) +
                 "\\\" \\u00e9\", \"length\": " + std::to_string(i * 1.25) +
                 ", \"unlocked\": " + (i % 3 ? "true" : "false") + ", \"times\": [12.5, 30.25, 45], " +
                 "\"theme\": {\"sky\": \"blue\", \"fog\": null, \"layers\": [1, 2, 3, 4]}}";
            // Strict JSON allows no comma after the last element, so track 1999 ends with a bare
            // newline.
            s += i + 1 < 2000 ? ",\n" : "\n";
        }
        return s + "]}\n";
    }();
    return doc;
}

// One MiB of repeatable bytes. The i >> 7 term keeps the pattern from repeating every 256 bytes:
// byte 0 is 0, but byte 256 is 7936 + 2, which is 2 modulo 256.
std::vector<uint8_t> md5Input()
{
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31 + (i >> 7));
    return data;
}

// A package of text-like files (compressible) and some noise (stored), all read from memory.
struct sPackageFixture
{
    // The package as the writer built it, blocks still scrambled; BM_PackageReadAll_Ours reads a
    // copy of this.
    std::vector<uint8_t> bytes;
    // The five LZMA property bytes taken from the package. A raw LZMA stream doesn't carry them,
    // so the reference decoder gets them separately.
    uint8_t properties[5];
    struct sStream
    {
        size_t offset; // of the LZMA stream in bytes (after the raw size word)
        size_t length;
        uint32_t rawSize;
    };
    // Compressed entries only; an entry stored without compression has no stream to decode and is
    // left out.
    std::vector<sStream> streams;

    sPackageFixture()
    {
        // BM_PackageReadAll_Ours repeats this value to open the package, so the two must change
        // together.
        const uint32_t key = 0x5ec0a11du;
        Tesk::cPackageWriter writer(key, 1);
        // A fixed seed gives the same files in every run, which keeps results comparable.
        uint32_t x = 1;
        for (int f = 0; f < 40; ++f)
        {
            std::string text;
            // The assignment inside the expression advances the generator; unsigned overflow
            // simply wraps. The first step gives 1015568748, so file 0 starts with "node 248". A
            // line has at most 30 characters, so file 0 ends between 40000 and 40029 bytes.
            while (text.size() < 40000 + size_t(f) * 1000)
                text += "node " + std::to_string((x = x * 1664525u + 1013904223u) % 500) + " position 1.0 2.0 3.0\n";
            writer.addFile("data/file" + std::to_string(f) + ".txt", reinterpret_cast<const uint8_t*>(text.data()),
                           text.size());
        }
        writer.build(bytes);
        // Find the streams again, unscrambled, for the reference decoder.
        auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
        // The package object works on its own buffer, so the bytes member stays as built.
        std::memcpy(copy, bytes.data(), bytes.size());
        Tesk::cPackage package(copy, uint32_t(bytes.size()), key);
        std::memcpy(properties, package.getLzmaProperties(), 5);
        // Starts as an exact copy and is unscrambled in place below, so the entries' offsets hold
        // for both buffers.
        plain = bytes;
        for (const Tesk::sPackageEntry& e : package.getEntries())
        {
            // Applying the scrambling a second time undoes it. This must come before the size is
            // read below, because the size word is inside the scrambled block.
            Tesk::scramblePackageBlock(plain.data() + e.offset, e.storedSize, key);
            // A compressed block is a four-byte little-endian raw size followed by the stream. A
            // block of 50 bytes at offset 100 gives a stream of 46 bytes at 104.
            if (e.compressed)
                streams.push_back({size_t(e.offset) + 4, e.storedSize - 4u, Tesk::loadLE32(plain.data() + e.offset)});
        }
    }
    std::vector<uint8_t> plain; // the package with every block unscrambled
};

// Both package benchmarks share this one fixture and fetch it before their loops, so building it
// isn't timed.
const sPackageFixture& packageFixture()
{
    static const sPackageFixture fixture;
    return fixture;
}

void BM_JsonParse_Ours(benchmark::State& state)
{
    const std::string& doc = jsonDocument();
    std::vector<char> buffer(doc.size());
    Tesk::cJsonAllocator allocator;
    for (auto _ : state)
    {
        // The parser gets a fresh writable copy on each pass. The RapidJSON loop makes the same
        // copy, so its cost is on both sides of the ratio.
        std::memcpy(buffer.data(), doc.data(), doc.size());
        // Setting up and freeing the allocator belongs to the timed work, just as the RapidJSON
        // loop creates and destroys its document on each pass.
        allocator.init(1024);
        Tesk::sJsonNode* root = Tesk::parseJson(buffer.data(), buffer.size(), nullptr, nullptr, nullptr, allocator);
        if (!root)
            state.SkipWithError("document rejected");
        benchmark::DoNotOptimize(root);
        allocator.freeAll();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_JsonParse_Ours);

void BM_JsonParse_RapidJson(benchmark::State& state)
{
    const std::string& doc = jsonDocument();
    // One byte more than the text, because ParseInsitu finds the end of its input by a terminating
    // zero.
    std::vector<char> buffer(doc.size() + 1);
    for (auto _ : state)
    {
        // In-situ parsing decodes strings inside the buffer, so a second pass without this copy
        // would read altered text.
        std::memcpy(buffer.data(), doc.data(), doc.size());
        buffer[doc.size()] = 0;
        rapidjson::Document d;
        d.ParseInsitu(buffer.data());
        if (d.HasParseError())
            state.SkipWithError("document rejected");
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_JsonParse_RapidJson);

void BM_MD5_Ours(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count;
    // static builds the input only once.
    static const std::vector<uint8_t> data = md5Input();
    for (auto _ : state)
    {
        cMD5 md5;
        md5.update(data.data(), uint32_t(data.size()));
        md5.finalize();
        benchmark::DoNotOptimize(md5.getDigest()[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MD5_Ours);

void BM_MD5_OpenSsl(benchmark::State& state)
{
    static const std::vector<uint8_t> data = md5Input();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state)
    {
        // The one-shot call sets up, updates and finishes a digest, matching the new cMD5 object
        // on each pass above.
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MD5_OpenSsl);

void BM_PackageReadAll_Ours(benchmark::State& state)
{
    const sPackageFixture& f = packageFixture();
    auto* copy = static_cast<uint8_t*>(std::malloc(f.bytes.size()));
    std::memcpy(copy, f.bytes.data(), f.bytes.size());
    // Opened once, outside the loop, so the timing covers reading entries and not opening the
    // package.
    Tesk::cPackage package(copy, uint32_t(f.bytes.size()), 0x5ec0a11du);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < package.getEntries().size(); ++i)
        {
            Tesk::cFile file;
            package.readEntry(file, i);
            bytes += file.getSize();
            benchmark::DoNotOptimize(file.getData());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PackageReadAll_Ours);

void BM_PackageReadAll_RawLiblzma(benchmark::State& state)
{
    const sPackageFixture& f = packageFixture();
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Allocates the decoder options into filters[0]; with a null allocator they come from malloc,
    // hence the free after the loop.
    lzma_properties_decode(&filters[0], nullptr, f.properties, 5);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        for (const auto& s : f.streams)
        {
            std::vector<uint8_t> out(s.rawSize);
            // Reset for each stream, since the decoder advances both positions.
            size_t inPos = 0, outPos = 0;
            lzma_raw_buffer_decode(filters, nullptr, f.plain.data() + s.offset, &inPos, s.length, out.data(), &outPos,
                                   out.size());
            bytes += int64_t(outPos);
            benchmark::DoNotOptimize(out.data());
        }
    }
    std::free(filters[0].options);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PackageReadAll_RawLiblzma);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Repetitions share one name, so the last one stays in the map. Aggregates arrive under
        // their own names, such as one ending in "_median".
        for (const Run& run : runs)
            mTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        // The base class prints the usual table; without this call the results wouldn't be shown.
        ConsoleReporter::ReportRuns(runs);
    }
    // CPU time per iteration; with --benchmark_repetitions the medians are compared.
    void printRatio(const char* what, std::string ours, std::string reference)
    {
        // Medians are used only if both sides have one, so a median is never set against a single
        // run.
        if (mTimes.count(ours + "_median") && mTimes.count(reference + "_median"))
        {
            ours += "_median";
            reference += "_median";
        }
        // A benchmark filtered out on the command line has no entry, and its ratio is skipped.
        // Times of 3 and 2 print 1.50.
        if (mTimes.count(ours) && mTimes.count(reference) && mTimes[reference] > 0)
            std::printf("ratio %-28s ours / reference = %.2f\n", what, mTimes[ours] / mTimes[reference]);
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the benchmark functions exactly, or the line is silently left out. The
    // reporter has its times only after the run above.
    reporter.printRatio("JSON parse (RapidJSON)", "BM_JsonParse_Ours", "BM_JsonParse_RapidJson");
    reporter.printRatio("MD5 (OpenSSL)", "BM_MD5_Ours", "BM_MD5_OpenSsl");
    reporter.printRatio("package read (liblzma)", "BM_PackageReadAll_Ours", "BM_PackageReadAll_RawLiblzma");
    benchmark::Shutdown();
    return 0;
}
