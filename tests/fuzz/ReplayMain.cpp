// Runs a harness over saved inputs without libFuzzer: every file named, and every file in the
// folders named (".gz" files are unpacked first). Used by ctest for the seed corpus and the
// inputs that once made a reader misbehave. "--max-memory-mb=N" caps the address space, so that an
// input that makes a reader take far more memory than it should fails the run.
#include <sys/resource.h>
#include <zlib.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Load(const std::filesystem::path& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (path.extension() == ".gz") {
        gzFile in = gzopen(path.c_str(), "rb");
        if (!in)
            return false;
        uint8_t buffer[65536];
        int n = 0;
        while ((n = gzread(in, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        gzclose(in);
        return n == 0;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bool(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const std::string cap = "--max-memory-mb=";
        if (option.rfind(cap, 0) == 0) {
            const rlim_t bytes = rlim_t(std::stoul(option.substr(cap.size()))) << 20;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
            continue;
        }
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (std::filesystem::exists(arg)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    for (const auto& file : files) {
        if (!Load(file, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs\n", files.size());
    return 0;
}
