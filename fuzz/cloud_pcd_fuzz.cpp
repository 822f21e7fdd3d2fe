// readCloud of PCD files (ASCII bodies parsed by the library, binary ones read in place, compressed ones by PCL, all behind our own header checks), with every channel, with and without a grid size and
// pitches (the input's first byte, see cloud_fuzz_support.h). An accepted
// file must give a consistent cloud.
#include "fuzz/cloud_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile file("fuzz_cloud_pcd", ".pcd");
    kx::common::kxCloud cloud;
    fuzz::readFuzzedCloud(data, size, file, kx::common::CLOUD_FILE_PCD_BINARY, cloud);
    return 0;
}
