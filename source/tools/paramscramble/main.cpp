// naloscan_paramscramble <input> <output>
//
// Writes the input file scrambled (or, applied to a scrambled file,
// unscrambled) to the output file with the program's built-in keys.

#include "NaloScanConfigScramble.h"
#include "UtilFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <input> <output>\n", argc > 0 ? argv[0] : "naloscan_paramscramble");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    nl::paramscramble::apply(data.data(), data.size(), nl::paramscramble::kDefaultKey1,
        nl::paramscramble::kDefaultKey2);

    if (!util::writeFileAtomic(argv[2], data.data(), data.size())) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
