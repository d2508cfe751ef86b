// vt_sizes_fuzz: the terminal core with every size as the input gives it
// (screens up to the clamp, rings up to a million lines) and the screen
// rendered as JSON. Slow per input; run beside vt_fuzz with the same corpus.
#include "tests/fuzz/VtFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vtfuzz::run(data, size, vtfuzz::Sizes::Any);
}
