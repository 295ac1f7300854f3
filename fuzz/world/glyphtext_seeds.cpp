// Seeds of glyphtext_fuzz: a mode byte, a byte of what the host does after the frame, then
// ASCII, GBK, line feeds, spaces and a lone lead byte.
#include "fuzz/Seeds.h"
#include "fuzz/world/InputShare.h"

namespace {

// The text with a tail of letters that puts the input in the target's share of inputs that
// remake the group's target (one in 64).
std::string InRemakeShare(std::string input) {
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b) {
            const std::string tried = input + a + b;
            if (quor::fuzz::InShare(reinterpret_cast<const std::uint8_t*>(tried.data()), tried.size(), 64))
                return tried;
        }
    return {};
}

}  // namespace

bool WriteSeeds() {
    using quor::seeds::Seed;
    Seed("ascii", std::string_view("\x00\x00" "Hello world", 13));
    Seed("gbk_recolour", "\x02\x01\xD6\xD0\xCE\xC4 sample\n\xD1\xF9\xC0\xFD");
    Seed("mono_wrap_destroy", "\x0F\xD0" "a b c d e f g h i j k l m n o p");
    Seed("lone_lead_clear", "\x03\xD2" "ab\xD6");
    Seed("spaces", "\x04\x00     \n\n  ");
    Seed("draw_list_cleared", "\x08\xD1" "queued");
    const std::string lost = InRemakeShare("\x01\xD3" "reset ");
    const std::string destroyed = InRemakeShare("\x06\xD4" "anew ");
    Seed("device_lost", lost);
    Seed("group_destroyed", destroyed);
    return !lost.empty() && !destroyed.empty();
}
