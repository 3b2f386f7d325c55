// libFuzzer target: MEL text run by the interpreter with the stand-in's scene commands. Any
// outcome is fine except a crash, undefined behaviour, a hang past the time limit, or memory
// charged to the budget that is not given back once the variables are gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kivhost::fuzz::prepareMel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > 8192) return 0;  // longer scripts only repeat what shorter ones reach
    if (!kivhost::fuzz::runMel(std::string(reinterpret_cast<const char*>(bytes), size))) std::abort();
    return 0;
}
