// Seeds of ini_fuzz: a file with every kind of line the reader tells apart, its saved form, and
// a file of more sections and keys than a lookup scans (from there it goes through a table).
#include <string>

#include "fuzz/Seeds.h"

bool WriteSeeds() {
    using quor::seeds::Seed;
    Seed("edge.ini",
         "a=1\r\n  [Main]\t \r\nspeed = 1.5\n[Main\r\nflag\r=5\r\n\r\n// comment=1\r\n; comment=2\r\nx\r\n"
         "key = value with = sign\r\n[Other]\r\ny=\r\n[main]\r\ndup=1\r\ndup=2\r\n\xC4\xA3=\xD0\xCD\r\ntail = end");
    Seed("saved.ini", "a=1\r\n\r\n[Main]\r\nspeed=1.5\r\nflag=\r\n\r\n[Other]\r\ny=\r\n\r\n");
    std::string many = "[Big]\r\n";
    for (int i = 0; i < 20; ++i) many += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\r\n";
    many += "KEY3=again\r\n";
    for (int i = 0; i < 20; ++i) many += "[S" + std::to_string(i) + "]\r\nv=" + std::to_string(i) + ".5\r\n";
    Seed("many.ini", many);
    return true;
}
