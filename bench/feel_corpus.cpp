// feel_corpus PATH MB: the mixed corpus of the SSH2 benchmark (log lines,
// SGR colour and UTF-8 text, a third each), written for the test server to
// serve.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/vtcorpus.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: feel_corpus PATH MB\n");
        return 2;
    }
    const size_t bytes = size_t(std::atoi(argv[2])) << 20;
    std::ofstream out(argv[1], std::ios::binary);
    for (vtcorpus::Kind kind : {vtcorpus::Kind::Log, vtcorpus::Kind::Colour, vtcorpus::Kind::Utf8})
        out << vtcorpus::generate(kind, bytes / 3);
    return out ? 0 : 1;
}
