// vt_fuzz: libFuzzer target of the terminal core on small screens and rings,
// fast enough for campaigns of millions of inputs. Input format: VtFuzzInput.h.
#include "tests/fuzz/VtFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vtfuzz::run(data, size, vtfuzz::Sizes::Small);
}
