// Code page 437 as ASCII, where a terminal has nothing better than ASCII.
#include "platform/tty/tty.h"

namespace {

// Stand-ins row by row of 32 codes: a letter without its accent, a line as - | +, a shade as #.
constexpr char ascii[256 + 1] = " @@****.o.o*****><|!PS_|^v><L-^v"
                                " !\"#$%&'()*+,-./0123456789:;<=>?"
                                "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
                                "`abcdefghijklmnopqrstuvwxyz{|}~^"
                                "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
                                "aiounNao?--24!<>###|+++++||+++++"
                                "++++-++++++++=+++++++++++++#####"
                                "aBGpSsutPOOd8pen=+><||-=o..Vn2# ";
static_assert(sizeof(ascii) == 257, "one character for each of the 256 codes");

} // namespace

char cp437_to_ascii(std::uint8_t code) { return ascii[code]; }
