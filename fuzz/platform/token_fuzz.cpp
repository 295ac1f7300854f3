// The kernel's token reader over arbitrary bytes: every call must end cleanly at the end, and
// every number it converts must be the one the C library reads from the same token (strtod,
// strtol, strtoul), refused where the C library would stop short of the token's end.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/kernel/TOKEN.h"

namespace {

void Require(bool holds)
{
    if (!holds)
        __builtin_trap();
}

bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// What the C library makes of the whole token as a double; false when it stops short.
bool WholeDouble(const std::string& token, double& out)
{
    char* end = nullptr;
    out = std::strtod(token.c_str(), &end);
    return end != token.c_str() && !*end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TOKEN t(in);
    int i = 0;
    unsigned u = 0;
    double d = 0.0;
    WqVector3D v;
    for (int step = 0;; ++step) {
        int r;
        switch (step % 5) {
        case 0:
            r = t.GetToken();
            Require(r < 0 || r == int(t.szToken.size()));
            break;
        case 1: {
            r = t.GetINT(i);
            if (r == 0 || !t.szToken.empty()) {
                errno = 0;
                char* end = nullptr;
                const long want = std::strtol(t.szToken.c_str(), &end, 10);
                const bool whole = end != t.szToken.c_str() && !*end && !errno && want >= INT_MIN && want <= INT_MAX;
                Require((r == 0) == whole && (!whole || i == want));
            }
            break;
        }
        case 2: {
            r = t.GetUINT(u);
            if (r == 0 || !t.szToken.empty()) {
                errno = 0;
                char* end = nullptr;
                const unsigned long want = std::strtoul(t.szToken.c_str(), &end, 10);
                const bool whole = t.szToken[0] != '-' && end != t.szToken.c_str() && !*end && !errno && want <= UINT_MAX;
                Require((r == 0) == whole && (!whole || u == want));
            }
            break;
        }
        case 3: {
            r = t.GetDOUBLE(d);
            double want = 0.0;
            if (r == 0 || !t.szToken.empty())
                Require((r == 0) == WholeDouble(t.szToken, want) && (r != 0 || Same(d, want)));
            break;
        }
        default: {
            r = t.GetCVector(v);
            double want = 0.0;
            // The last of its three tokens is the z it keeps.
            if (r == 0)
                Require(WholeDouble(t.szToken, want) && Same(v.z, want));
            break;
        }
        }
        if (r == -1 && in.eof())
            break;
    }
    return 0;
}
