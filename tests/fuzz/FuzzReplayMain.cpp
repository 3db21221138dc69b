// Runs the fuzz target over the files of the given folders: the seed corpus in every test run, and
// any input a fuzzing run found, without a fuzzing engine.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    int inputs = 0;

    for (int i = 1; i < argc; ++i)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator (argv[i]))
        {
            if (! entry.is_regular_file())
                continue;

            std::ifstream file (entry.path(), std::ios::binary);
            const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
            ++inputs;
        }
    }

    std::printf ("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
