// Seeds of glyphtext_fuzz: a mode byte, a byte of what the host does after the frame, then
// ASCII, GBK, line feeds, spaces and a lone lead byte.
#include "fuzz/Seeds.h"

bool WriteSeeds() {
    using quor::seeds::Seed;
    Seed("ascii", std::string_view("\x00\x00" "Hello world", 13));
    Seed("gbk_recolour", "\x02\x01\xD6\xD0\xCE\xC4 sample\n\xD1\xF9\xC0\xFD");
    Seed("mono_wrap_destroy", "\x0F\xD0" "a b c d e f g h i j k l m n o p");
    Seed("lone_lead_clear", "\x03\xD2" "ab\xD6");
    Seed("spaces", "\x04\x00     \n\n  ");
    Seed("draw_list_cleared", "\x08\xD1" "queued");
    Seed("device_lost", "\x01\xD3" "reset");
    Seed("group_destroyed", "\x06\xD4" "anew");
    return true;
}
